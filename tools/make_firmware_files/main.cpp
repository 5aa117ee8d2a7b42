// make_firmware_files: the build's step from driver images to what an integrator takes.
//
//   make_firmware_files file --object MODULE.obj --pe32 IMAGE.efi --name NAME --out NAME.ffs
//   make_firmware_files volume --out VOLUME.fv FILE.ffs...
//
// `file` wraps a driver image into a DRIVER firmware file; its GUID and dependency bytes come
// from the sections .ffsguid and .depex of the object of the driver's module file, compiled for
// the same target. `volume` puts firmware files into one FFSv2 volume. On any error nothing is
// written and the exit status is 1.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <file_io/file_io.h>
#include <firmware_volume/firmware_file.h>
#include <firmware_volume/volume_builder.h>

#include "coff_sections.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Failure {
  std::string message;
};

Bytes ReadFile(const std::string &path) {
  std::string error;
  std::optional<Bytes> bytes = file_io::ReadWholeFile(path, error);
  if (!bytes) throw Failure{error};
  return *bytes;
}

// Writes through a temporary file beside PATH, renamed into place when whole, so a failed run
// leaves no half-written output. The build owns its outputs: an existing regular file is
// replaced, anything else at PATH (a link, a device) is refused.
void WriteFile(const std::string &path, const Bytes &bytes, const std::vector<std::string> &inputs) {
  std::string error;
  if (!file_io::WriteWholeFile(path, bytes, {"make_firmware_files", true, inputs}, error))
    throw Failure{error};
}

// The value after each --OPTION of ARGS, and the remaining arguments in order.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> inputs;

  std::string Option(const std::string &name) const {
    for (const auto &[key, value] : options) {
      if (key == name) return value;
    }
    throw Failure{"missing --" + name};
  }
};

Arguments ParseArguments(int argc, char **argv) {
  Arguments arguments;
  for (int index = 2; index < argc; index++) {
    std::string argument = argv[index];
    if (argument.rfind("--", 0) != 0) {
      arguments.inputs.push_back(argument);
    } else if (index + 1 < argc) {
      arguments.options.emplace_back(argument.substr(2), argv[++index]);
    } else {
      throw Failure{argument + " needs a value"};
    }
  }
  return arguments;
}

Bytes ObjectSection(const std::string &object, const Bytes &bytes, const char *name) {
  std::string error;
  std::optional<Bytes> section = make_firmware_files::CoffSection(bytes, name, error);
  if (!section) throw Failure{object + ": " + error};
  return *section;
}

void MakeFile(const Arguments &arguments) {
  std::string objectPath = arguments.Option("object");
  Bytes object = ReadFile(objectPath);
  Bytes guid = ObjectSection(objectPath, object, ".ffsguid");
  if (guid.size() != sizeof(firmware_volume::GuidBytes))
    throw Failure{objectPath + ": section .ffsguid holds " + std::to_string(guid.size()) + " bytes, not a GUID"};
  Bytes depex = ObjectSection(objectPath, object, ".depex");
  Bytes pe32 = ReadFile(arguments.Option("pe32"));

  firmware_volume::DriverFileContents contents{};
  std::memcpy(contents.name.bytes, guid.data(), guid.size());
  contents.depex = depex;
  contents.pe32 = pe32;
  contents.uiName = arguments.Option("name");
  std::string error;
  std::optional<Bytes> file = firmware_volume::BuildDriverFile(contents, error);
  if (!file) throw Failure{objectPath + ": " + error};
  WriteFile(arguments.Option("out"), *file, {objectPath, arguments.Option("pe32")});
}

void MakeVolume(const Arguments &arguments) {
  std::string out = arguments.Option("out");
  std::vector<Bytes> files;
  for (const std::string &input : arguments.inputs) files.push_back(ReadFile(input));
  std::string error;
  std::optional<Bytes> volume = firmware_volume::BuildVolume(files, error, arguments.inputs);
  if (!volume) throw Failure{out + ": " + error};
  WriteFile(out, *volume, arguments.inputs);
}

constexpr const char *kUsage =
    "usage: make_firmware_files file --object MODULE.obj --pe32 IMAGE.efi --name NAME --out FILE.ffs\n"
    "       make_firmware_files volume --out VOLUME.fv FILE.ffs...\n";

}  // namespace

int main(int argc, char **argv) {
  std::string command = argc > 1 ? argv[1] : "";
  for (int index = 1; index < argc; index++) {
    std::string argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs("\n`file` wraps a driver image into a DRIVER firmware file (DXE_DEPEX, PE32, UI); its GUID and\n"
                 "dependency come from the sections .ffsguid and .depex of the module's object. `volume` puts\n"
                 "firmware files into one FFSv2 volume. An existing regular output file is replaced; a link or\n"
                 "anything but a regular file is refused. Exit status: 0 written, 1 refused, 2 wrong usage.\n",
                 stdout);
      return 0;
    }
  }
  try {
    Arguments arguments = ParseArguments(argc, argv);
    if (command == "file") {
      MakeFile(arguments);
    } else if (command == "volume") {
      MakeVolume(arguments);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  } catch (const Failure &failure) {
    std::fprintf(stderr, "make_firmware_files: %s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
