// make_firmware_files: the build's step from driver images to what an integrator takes.
//
//   make_firmware_files file --object MODULE.obj --pe32 IMAGE.efi --name NAME --out NAME.ffs
//   make_firmware_files volume --out VOLUME.fv FILE.ffs...
//
// `file` wraps a driver image into a DRIVER firmware file; its GUID and dependency bytes come
// from the sections .ffsguid and .depex of the object of the driver's module file, compiled for
// the same target. `volume` puts firmware files into one FFSv2 volume. On any error nothing is
// written; the exit statuses are every tool's (tools/command_line/program.h).
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <file_io/file_io.h>
#include <firmware_volume/firmware_file.h>
#include <firmware_volume/volume_builder.h>

#include "coff_sections.h"
#include "program.h"

namespace {

using namespace command_line;
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string &path) {
  std::string error;
  std::optional<Bytes> bytes = file_io::ReadWholeFile(path, error);
  if (!bytes) Refuse(kExitFile, error);
  return *bytes;
}

// Writes through a temporary file beside PATH, renamed into place when whole, so a failed run
// leaves no half-written output. The build owns its outputs: an existing regular file is
// replaced, anything else at PATH (a link, a device) is refused.
void WriteFile(const std::string &path, const Bytes &bytes, const std::vector<std::string> &inputs) {
  std::string error;
  if (!file_io::WriteWholeFile(path, bytes, {"make_firmware_files", true, inputs}, error)) {
    Refuse(kExitFile, error);
  }
}

Bytes ObjectSection(const std::string &object, const Bytes &bytes, const char *name) {
  std::string error;
  std::optional<Bytes> section = make_firmware_files::CoffSection(bytes, name, error);
  if (!section) Refuse(kExitUsage, object + ": " + error);
  return *section;
}

struct FileOptions {
  std::string object, pe32, name, out;
};

int MakeFile(const FileOptions &options) {
  Bytes object = ReadFile(options.object);
  Bytes guid = ObjectSection(options.object, object, ".ffsguid");
  if (guid.size() != sizeof(firmware_volume::GuidBytes)) {
    Refuse(kExitUsage,
           options.object + ": section .ffsguid holds " + std::to_string(guid.size()) + " bytes, not a GUID");
  }
  Bytes depex = ObjectSection(options.object, object, ".depex");
  Bytes pe32 = ReadFile(options.pe32);

  firmware_volume::DriverFileContents contents{};
  std::memcpy(contents.name.bytes, guid.data(), guid.size());
  contents.depex = depex;
  contents.pe32 = pe32;
  contents.uiName = options.name;
  std::string error;
  std::optional<Bytes> file = firmware_volume::BuildDriverFile(contents, error);
  if (!file) Refuse(kExitUsage, options.object + ": " + error);
  WriteFile(options.out, *file, {options.object, options.pe32});
  return kExitClean;
}

struct VolumeOptions {
  std::string out;
  std::vector<std::string> files;
};

int MakeVolume(const VolumeOptions &options) {
  std::vector<Bytes> files;
  for (const std::string &input : options.files) files.push_back(ReadFile(input));
  std::string error;
  std::optional<Bytes> volume = firmware_volume::BuildVolume(files, error, options.files);
  if (!volume) Refuse(kExitUsage, options.out + ": " + error);
  WriteFile(options.out, *volume, options.files);
  return kExitClean;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app("", "make_firmware_files");
  Describe(app,
           "make_firmware_files: the build's step from driver images to what an integrator takes: a DRIVER firmware "
           "file per image, and one firmware volume of them.");
  app.require_subcommand(1);
  Run run;

  FileOptions file;
  CLI::App *filer = app.add_subcommand("file", "Wrap a driver image into a DRIVER firmware file (DXE_DEPEX, PE32, UI)");
  Explain(*filer,
          "The file's GUID and dependency come from the sections .ffsguid and .depex of the object of the driver's\n"
          "module file, compiled for the same target. An existing regular output file is replaced; a link or\n"
          "anything but a regular file is refused. On any refusal nothing is written.");
  filer->add_option("--object", file.object, "the object of the driver's module file")->type_name("MODULE.obj")->required();
  filer->add_option("--pe32", file.pe32, "the driver's PE32+ image")->type_name("IMAGE.efi")->required();
  filer->add_option("--name", file.name, "the driver's name, for the UI section")->type_name("NAME")->required();
  filer->add_option("--out", file.out, "the firmware file to write")->type_name("FILE.ffs")->required();
  filer->callback([&] { run = [&] { return MakeFile(file); }; });

  VolumeOptions volume;
  CLI::App *volumer = app.add_subcommand("volume", "Put firmware files into one FFSv2 firmware volume");
  Explain(*volumer,
          "An existing regular output file is replaced; a link or anything but a regular file is refused. On any\n"
          "refusal nothing is written.");
  volumer->add_option("--out", volume.out, "the volume to write")->type_name("VOLUME.fv")->required();
  volumer->add_option("FILE.ffs", volume.files, "the firmware files, in the volume's order")->type_name("")->required();
  volumer->callback([&] { run = [&] { return MakeVolume(volume); }; });

  return RunProgram(app, argc, argv, run);
}
