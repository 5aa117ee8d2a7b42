// A file the user named for output, or "-" for standard output. Checked when named, before the
// work starts, so that a long run is not thrown away at the end; written only when Write is
// called, and every write checked.
#pragma once

#include <string>

namespace command_line {

class OutputFile {
 public:
  OutputFile() = default;
  // Ends the command (Stop) with status 3 and the system's reason when the file cannot be
  // written, with status 2 when no name is given.
  void Check(const std::string &option, const std::string &path);
  bool named() const { return !path_.empty(); }
  bool toStandardOutput() const { return path_ == "-"; }
  const std::string &path() const { return path_; }
  // False with the reason printed.
  bool Write(const std::string &bytes) const;

 private:
  static void CheckRules(const std::string &option, const std::string &path);

  std::string option_;
  std::string path_;
};

}  // namespace command_line
