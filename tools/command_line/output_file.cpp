#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>

#include <file_io/file_io.h>

#include "program.h"

namespace command_line {
namespace {

// A file named for output is written through a temporary file and renamed into place; an
// existing regular file of the user's is replaced, nothing else is (a symbolic link, a device,
// another user's file).
file_io::OutputRules Rules() { return {ProgramName(), true, {}}; }

}  // namespace

void OutputFile::Check(const std::string &option, const std::string &path) {
  option_ = option;
  path_ = path;
  if (path.empty()) Refuse(kExitUsage, option + " needs a file name, or - for standard output");
  if (path == "-") return;
  auto refuse = [&](int error) { Refuse(kExitFile, option + " " + path + ": cannot write: " + std::strerror(error)); };
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) refuse(EISDIR);
    if (access(path.c_str(), W_OK) != 0) refuse(errno);
    CheckRules(option, path);
    return;
  }
  if (errno != ENOENT) refuse(errno);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &info) != 0) refuse(errno);
  if (!S_ISDIR(info.st_mode)) refuse(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) refuse(errno);
  CheckRules(option, path);
}

void OutputFile::CheckRules(const std::string &option, const std::string &path) {
  // What the write would refuse (a symbolic link, a device, another user's file) is refused now.
  std::string error;
  if (!file_io::CheckOutputPath(path, Rules(), error)) Refuse(kExitFile, option + " " + error);
}

bool OutputFile::Write(const std::string &bytes) const {
  if (toStandardOutput()) {
    std::cout << bytes;
    return StandardOutputWritten();
  }
  std::string error;
  std::span<const uint8_t> data(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  bool ok = file_io::WriteWholeFile(path_, data, Rules(), error);
  if (!ok) std::cerr << ProgramName() << ": " << option_ << " " << error << "\n";
  return ok;
}

}  // namespace command_line
