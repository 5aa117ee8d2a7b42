// fwimage: adds firmware files to the DXE volume of an existing firmware image, and lists what an
// image holds. See docs/fwimage.md.
// The input is never changed. The output is written beside its final name and renamed into place
// only when whole, so a refusal or a failed write leaves no output file.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <file_io/file_io.h>
#include <firmware_volume/add_files.h>
#include <firmware_volume/file_header.h>
#include <firmware_volume/image_listing.h>
#include <firmware_volume/text.h>

#include "program.h"

namespace {

using namespace command_line;

std::vector<uint8_t> ReadInput(const std::string &path) {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = file_io::ReadWholeFile(path, error);
  // The code relies on Refuse not returning, since the optional is dereferenced right after it.
  // The refusals in Add count on this too.
  if (!bytes) Refuse(kExitFile, error);
  return std::move(*bytes);
}

// Whether PATH names a firmware file (.ffs) or holds one: the output of an `add` whose OUTPUT was
// forgotten, so that the first firmware file took its place.
bool LooksLikeAFirmwareFile(const std::string &path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for bytes above 0x7F.
  for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The name alone is enough here, even when no such file exists yet.
  if (extension == ".ffs") return true;
  std::string ignored;
  std::error_code noError;
  // An output that does not exist yet is the usual case and gives false. The error_code overload
  // reports a failed lookup without throwing.
  if (!std::filesystem::is_regular_file(path, noError)) return false;
  auto bytes = file_io::ReadWholeFile(path, ignored);
  auto header = bytes ? firmware_volume::DecodeFileHeader(*bytes, ignored) : std::nullopt;
  // The size in the header must match the whole file, so a larger file that merely begins with a
  // readable file header is not taken for one.
  return header && header->size == bytes->size();
}

// A PE image (a driver's .efi) starts with "MZ" and has "PE\0\0" where its e_lfanew points: it is
// what a firmware file wraps, not a firmware file.
bool IsPeImage(const std::vector<uint8_t> &bytes) {
  // 0x40 bytes hold the whole DOS header, including the four-byte offset at 0x3C that is read
  // below.
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint32_t at = 0;
  std::memcpy(&at, bytes.data() + 0x3C, sizeof(at));
  // The size is at least 0x40 here, so the subtraction cannot wrap, whereas adding 4 to a large
  // 32-bit offset could. In a 0x200-byte file the last offset accepted is 0x1FC.
  return at <= bytes.size() - 4 && std::memcmp(bytes.data() + at, "PE\0\0", 4) == 0;
}

std::string SizeText(size_t value) { return firmware_volume::HexText(value); }

// The parser fills these fields through references taken in main, so the object has to outlive the
// parse.
struct AddOptions {
  std::string input, output;
  std::vector<std::string> files;
  bool force = false;
};

// Runs the add command: it checks the output path, reads the image and the files, builds the new
// image in memory and writes it last. A refusal at any earlier step therefore happens before the
// output is touched.
int Add(const AddOptions &options) {
  file_io::OutputRules rules{"fwimage", options.force, {options.input}};
  // The rules name every file that is read, the image and the added files alike. The same rules
  // serve the early path check and the final write.
  rules.inputs.insert(rules.inputs.end(), options.files.begin(), options.files.end());
  std::string error;
  // Comes before the general path check, so that a forgotten OUTPUT gets the message that explains
  // the mistake.
  if (LooksLikeAFirmwareFile(options.output)) {
    Refuse(kExitUsage, options.output +
                           ": is a firmware file, not an output image: name the output image before the files "
                           "(fwimage add INPUT.fd OUTPUT.fd FILE.ffs...)");
  }
  if (!file_io::CheckOutputPath(options.output, rules, error)) Refuse(kExitUsage, error);
  std::vector<uint8_t> image = ReadInput(options.input);
  std::vector<std::vector<uint8_t>> contents;
  for (const std::string &path : options.files) {
    contents.push_back(ReadInput(path));
    // Checked as each file is read, so the first PE image ends the command before AddFiles runs.
    // For Drv.efi the message suggests Drv.ffs.
    if (IsPeImage(contents.back())) {
      std::string stem = std::filesystem::path(path).stem().string();
      Refuse(kExitUsage, path + ": is a PE image (a driver's .efi), not a firmware file: pass its .ffs, which the "
                                "build writes beside it (" + stem + ".ffs)");
    }
  }
  std::vector<firmware_volume::NamedBytes> files;
  // Both vectors were filled in the same order, so one index pairs a path with its bytes.
  for (size_t index = 0; index < options.files.size(); ++index) files.push_back({options.files[index], contents[index]});
  firmware_volume::AddSummary summary;
  auto output = firmware_volume::AddFiles({options.input, image}, files, error, &summary);
  // A refusal by AddFiles counts as a usage error, while failed reads and writes exit with the
  // file status.
  if (!output) Refuse(kExitUsage, error);
  if (!file_io::WriteWholeFile(options.output, *output, rules, error)) Refuse(kExitFile, error);
  // The wording depends on whether the volume's length changed, so an add that fits the existing
  // free space reports no growth.
  std::string growth = summary.lengthAfter == summary.lengthBefore
                           ? "the volume kept its " + SizeText(summary.lengthBefore) + " bytes"
                           : "the volume grew from " + SizeText(summary.lengthBefore) + " to " +
                                 SizeText(summary.lengthAfter) + " bytes";
  std::cout << "fwimage: " << options.output << ": added " << summary.filesAdded << " file"
            << (summary.filesAdded == 1 ? "" : "s") << " to the DXE volume; free space "
            << SizeText(summary.freeBefore) << " bytes before, " << SizeText(summary.freeAfter) << " after; " << growth
            << "\n";
  return kExitClean;
}

struct ListOptions {
  std::string image;
  bool json = false;
};

// Prints the image's listing and turns the reader's verdict into the exit status.
int List(const ListOptions &options) {
  std::vector<uint8_t> image = ReadInput(options.image);
  std::string error, listing;
  bool whole = options.json ? firmware_volume::ListImageJson(image, listing, error)
                            : firmware_volume::ListImage(image, listing, error);
  // Printed before the verdict is looked at, so a damaged image still shows the part that was
  // read. The error goes to standard error and so stays out of the JSON on standard output.
  std::cout << listing;
  if (whole) return kExitClean;
  std::cerr << "fwimage: " << options.image << ": " << error << "\n";
  return kExitFaults;
}

}  // namespace

// Declares the two subcommands and their options, then hands the parser and the chosen command to
// RunProgram, whose result is the exit status.
int main(int argc, char **argv) {
  CLI::App app("", "fwimage");
  Describe(app,
           "fwimage: adds firmware files to the DXE volume of a firmware image (OVMF, AAVMF and images built like "
           "them), and lists what an image holds.");
  // Exactly one subcommand has to be given, so a parse that succeeds has chosen the work to run.
  app.require_subcommand(1);
  // Empty until a subcommand's callback fills it. It is declared before the callbacks because they
  // capture it by reference.
  Run run;

  AddOptions add;
  CLI::App *adder = app.add_subcommand("add", "Add firmware files to the DXE volume of a firmware image");
  Explain(*adder,
          "Writes OUTPUT.fd: INPUT.fd with the firmware files added to the DXE volume inside its compressed section.\n"
          "INPUT.fd and the files are never changed; a refusal leaves nothing at OUTPUT.fd. On success one line\n"
          "says what was added and the DXE volume's free space before and after.");
  adder->add_flag("--force", add.force, "replace OUTPUT.fd when it is an existing regular file of yours");
  adder->add_option("INPUT.fd", add.input, "the firmware image to start from")->type_name("")->required();
  adder->add_option("OUTPUT.fd", add.output, "the firmware image to write")->type_name("")->required();
  // Takes all arguments left after the first two. In "add A.fd X.ffs Y.ffs" the output is
  // therefore X.ffs, the slip that LooksLikeAFirmwareFile catches.
  adder->add_option("FILE.ffs", add.files, "the firmware files to add (a driver's .ffs, not its .efi)")
      ->type_name("")
      ->required();
  // The callback only stores the work, and Add starts when run is called. The stored function
  // refers to the options in main, which stay alive until main returns.
  adder->callback([&] { run = [&] { return Add(add); }; });

  ListOptions list;
  CLI::App *lister = app.add_subcommand("list", "List the volumes, files and sections of a firmware image");
  Explain(*lister,
          "Lists the volumes of IMAGE.fd, those inside its sections (the DXE volume of the compressed section among\n"
          "them), every file with its type by name and its sections. A damaged image is listed as far as it\n"
          "reads, the damage marked in the listing and named on standard error, with status 1.");
  lister->add_flag("--json", list.json, "write the listing as one JSON document");
  lister->add_option("IMAGE.fd", list.image, "the firmware image")->type_name("")->required();
  // Stores the listing in the same way, so whichever subcommand was parsed leaves its work in run.
  lister->callback([&] { run = [&] { return List(list); }; });

  return RunProgram(app, argc, argv, run);
}
