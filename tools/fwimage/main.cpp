// fwimage: adds firmware files to the DXE volume of an existing firmware image, and lists what an
// image holds. See docs/fwimage.md.
//   fwimage add [--force] INPUT.fd OUTPUT.fd FILE.ffs [FILE.ffs...]
//   fwimage list [--json] IMAGE.fd
// The input is never changed. The output is written beside its final name and renamed into place
// only when whole, so a refusal or a failed write leaves no output file.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <file_io/file_io.h>
#include <firmware_volume/add_files.h>
#include <firmware_volume/file_header.h>
#include <firmware_volume/image_listing.h>
#include <firmware_volume/text.h>

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

constexpr const char *kUsageText =
    "usage: fwimage add INPUT.fd OUTPUT.fd FILE.ffs [FILE.ffs...]\n"
    "       fwimage list IMAGE.fd\n";

constexpr const char *kAddHelp =
    "usage: fwimage add [--force] INPUT.fd OUTPUT.fd FILE.ffs [FILE.ffs...]\n"
    "\n"
    "Writes OUTPUT.fd: the firmware image INPUT.fd with the firmware files FILE.ffs added to the\n"
    "DXE volume inside its compressed section. INPUT.fd and the files are never changed.\n"
    "\n"
    "  --force   replace OUTPUT.fd when it is an existing regular file of yours\n"
    "  --help    show this and exit\n"
    "\n"
    "On success one line says what was added and the DXE volume's free space before and after.\n"
    "Exit status: 0 added, 1 refused (the message names the file and what is wrong; nothing is\n"
    "left at OUTPUT.fd), 2 wrong usage.\n";

constexpr const char *kListHelp =
    "usage: fwimage list [--json] IMAGE.fd\n"
    "\n"
    "Lists the volumes of IMAGE.fd, those inside its sections (the DXE volume of the compressed\n"
    "section among them), every file with its type by name and its sections.\n"
    "\n"
    "  --json    write the listing as one JSON document\n"
    "  --help    show this and exit\n"
    "\n"
    "Exit status: 0 listed, 1 damaged or unknown image (what was read is listed, the damage is\n"
    "marked and named on stderr), 2 wrong usage.\n";

constexpr const char *kHelp =
    "fwimage: adds firmware files to the DXE volume of a firmware image (OVMF, AAVMF and images\n"
    "built like them), and lists what an image holds.\n"
    "\n"
    "usage: fwimage add [--force] INPUT.fd OUTPUT.fd FILE.ffs [FILE.ffs...]\n"
    "       fwimage list [--json] IMAGE.fd\n"
    "       fwimage COMMAND --help\n";

int Usage() {
  std::fputs(kUsageText, stderr);
  return kUsage;
}

int Refuse(const std::string &error) {
  std::fprintf(stderr, "fwimage: %s\n", error.c_str());
  return kRefused;
}

// A sub-command's arguments: its options (known ones only) and the rest in order.
struct Arguments {
  std::vector<std::string> options;
  std::vector<std::string> operands;
  std::string unknown;  // the first option not known
  bool Has(const std::string &option) const {
    for (const std::string &given : options)
      if (given == option) return true;
    return false;
  }
};

Arguments Parse(const std::vector<std::string> &arguments, const std::vector<std::string> &known) {
  Arguments parsed;
  bool operandsOnly = false;
  for (const std::string &argument : arguments) {
    if (!operandsOnly && argument == "--") {
      operandsOnly = true;
    } else if (!operandsOnly && argument.size() > 1 && argument[0] == '-') {
      bool isKnown = argument == "--help" || argument == "-h";
      for (const std::string &option : known) isKnown = isKnown || argument == option;
      if (isKnown) {
        parsed.options.push_back(argument == "-h" ? "--help" : argument);
      } else if (parsed.unknown.empty()) {
        parsed.unknown = argument;
      }
    } else {
      parsed.operands.push_back(argument);
    }
  }
  return parsed;
}

// Whether PATH names a firmware file (.ffs) or holds one: the output of an `add` whose OUTPUT was
// forgotten, so that the first firmware file took its place.
bool LooksLikeAFirmwareFile(const std::string &path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".ffs") return true;
  std::string ignored;
  std::error_code noError;
  if (!std::filesystem::is_regular_file(path, noError)) return false;
  auto bytes = file_io::ReadWholeFile(path, ignored);
  auto header = bytes ? firmware_volume::DecodeFileHeader(*bytes, ignored) : std::nullopt;
  return header && header->size == bytes->size();
}

std::string SizeText(size_t value) { return firmware_volume::HexText(value); }

int Add(const Arguments &arguments) {
  if (arguments.Has("--help")) return std::fputs(kAddHelp, stdout), 0;
  if (!arguments.unknown.empty())
    return std::fprintf(stderr, "fwimage: add: unknown option %s: see fwimage add --help\n", arguments.unknown.c_str()),
           kUsage;
  if (arguments.operands.size() < 3) return Usage();
  const std::string &inputPath = arguments.operands[0], &outputPath = arguments.operands[1];
  std::vector<std::string> filePaths(arguments.operands.begin() + 2, arguments.operands.end());

  file_io::OutputRules rules{"fwimage", arguments.Has("--force"), {inputPath}};
  rules.inputs.insert(rules.inputs.end(), filePaths.begin(), filePaths.end());
  std::string error;
  if (LooksLikeAFirmwareFile(outputPath))
    return Refuse(outputPath +
                  ": is a firmware file, not an output image: name the output image before the files "
                  "(fwimage add INPUT.fd OUTPUT.fd FILE.ffs...)");
  if (!file_io::CheckOutputPath(outputPath, rules, error)) return Refuse(error);
  auto image = file_io::ReadWholeFile(inputPath, error);
  if (!image) return Refuse(error);
  std::vector<std::vector<uint8_t>> contents;
  for (const std::string &path : filePaths) {
    auto bytes = file_io::ReadWholeFile(path, error);
    if (!bytes) return Refuse(error);
    contents.push_back(std::move(*bytes));
  }
  std::vector<firmware_volume::NamedBytes> files;
  for (size_t index = 0; index < filePaths.size(); ++index) files.push_back({filePaths[index], contents[index]});
  firmware_volume::AddSummary summary;
  auto output = firmware_volume::AddFiles({inputPath, *image}, files, error, &summary);
  if (!output || !file_io::WriteWholeFile(outputPath, *output, rules, error)) return Refuse(error);
  std::string growth = summary.lengthAfter == summary.lengthBefore
                           ? "the volume kept its " + SizeText(summary.lengthBefore) + " bytes"
                           : "the volume grew from " + SizeText(summary.lengthBefore) + " to " +
                                 SizeText(summary.lengthAfter) + " bytes";
  std::printf("fwimage: %s: added %zu file%s to the DXE volume; free space %s bytes before, %s after; %s\n",
              outputPath.c_str(), summary.filesAdded, summary.filesAdded == 1 ? "" : "s",
              SizeText(summary.freeBefore).c_str(), SizeText(summary.freeAfter).c_str(), growth.c_str());
  return 0;
}

int List(const Arguments &arguments) {
  if (arguments.Has("--help")) return std::fputs(kListHelp, stdout), 0;
  if (!arguments.unknown.empty())
    return std::fprintf(stderr, "fwimage: list: unknown option %s: see fwimage list --help\n",
                        arguments.unknown.c_str()),
           kUsage;
  if (arguments.operands.size() != 1) return Usage();
  const std::string &path = arguments.operands[0];
  std::string error, listing;
  auto image = file_io::ReadWholeFile(path, error);
  if (!image) return Refuse(error);
  bool whole = arguments.Has("--json") ? firmware_volume::ListImageJson(*image, listing, error)
                                       : firmware_volume::ListImage(*image, listing, error);
  std::fputs(listing.c_str(), stdout);
  if (whole) return 0;
  return Refuse(path + ": " + error);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) return Usage();
  const std::string &command = arguments[0];
  std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") return std::fputs(kHelp, stdout), 0;
  if (command == "add") return Add(Parse(rest, {"--force"}));
  if (command == "list") return List(Parse(rest, {"--json"}));
  return Usage();
}
