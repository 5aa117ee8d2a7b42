// fwimage: adds firmware files to the DXE volume of an existing firmware image.
//   fwimage add INPUT.fd OUTPUT.fd FILE.ffs [FILE.ffs...]
//   fwimage list IMAGE.fd      (its volumes and files, and the DXE volume in the compressed section)
// The input is never changed. The output is written beside its final name and renamed into place
// only when whole, so a refusal or a failed write leaves no output file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "add_files.h"
#include "image_listing.h"

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fprintf(stderr,
               "usage: fwimage add INPUT.fd OUTPUT.fd FILE.ffs [FILE.ffs...]\n"
               "       fwimage list IMAGE.fd\n");
  return kUsage;
}

std::optional<std::vector<uint8_t>> ReadWhole(const std::string &path, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = path + ": cannot open: " + std::strerror(errno), std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return error = path + ": cannot read: " + std::strerror(errno), std::nullopt;
  return bytes;
}

// Writes BYTES to a temporary file in PATH's folder and renames it to PATH.
bool WriteWhole(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return error = path + ": cannot create: " + std::strerror(errno), false;
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t done = write(fd, bytes.data() + written, bytes.size() - written);
    if (done <= 0) break;
    written += size_t(done);
  }
  bool whole = written == bytes.size() && fchmod(fd, 0644) == 0 && close(fd) == 0;
  if (!whole || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": cannot write: " + std::strerror(errno);
    if (written != bytes.size()) close(fd);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

int Add(const std::string &inputPath, const std::string &outputPath, const std::vector<std::string> &filePaths) {
  std::string error;
  auto refuse = [&] {
    std::fprintf(stderr, "fwimage: %s\n", error.c_str());
    return kRefused;
  };
  std::error_code ignored;
  if (std::filesystem::equivalent(inputPath, outputPath, ignored))
    return error = outputPath + ": is the input, which fwimage leaves untouched", refuse();
  auto image = ReadWhole(inputPath, error);
  if (!image) return refuse();
  std::vector<std::vector<uint8_t>> contents;
  for (const std::string &path : filePaths) {
    auto bytes = ReadWhole(path, error);
    if (!bytes) return refuse();
    contents.push_back(std::move(*bytes));
  }
  std::vector<firmware_volume::NamedBytes> files;
  for (size_t index = 0; index < filePaths.size(); ++index) files.push_back({filePaths[index], contents[index]});
  auto output = firmware_volume::AddFiles({inputPath, *image}, files, error);
  if (!output || !WriteWhole(outputPath, *output, error)) return refuse();
  return 0;
}

int List(const std::string &path) {
  std::string error, listing;
  auto image = ReadWhole(path, error);
  bool whole = image && firmware_volume::ListImage(*image, listing, error);
  std::fputs(listing.c_str(), stdout);
  if (whole) return 0;
  std::fprintf(stderr, "fwimage: %s%s\n", image ? (path + ": ").c_str() : "", error.c_str());
  return kRefused;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() >= 4 && arguments[0] == "add")
    return Add(arguments[1], arguments[2], std::vector<std::string>(arguments.begin() + 3, arguments.end()));
  if (arguments.size() == 2 && arguments[0] == "list") return List(arguments[1]);
  return Usage();
}
