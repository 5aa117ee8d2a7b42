#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "program.h"

namespace command_line {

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
    return;
  }
  if (errno != ENOENT) refuse(errno);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &info) != 0) refuse(errno);
  if (!S_ISDIR(info.st_mode)) refuse(ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) refuse(errno);
}

bool OutputFile::Write(const std::string &bytes) const {
  if (toStandardOutput()) {
    std::cout << bytes;
    return StandardOutputWritten();
  }
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path_.c_str(), "wb"), &std::fclose);
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  if (file) ok = std::fclose(file.release()) == 0 && ok;
  if (!ok) {
    std::cerr << ProgramName() << ": " << option_ << " " << path_ << ": cannot write"
              << (errno != 0 ? std::string(": ") + std::strerror(errno) : "") << "\n";
  }
  return ok;
}

}  // namespace command_line
