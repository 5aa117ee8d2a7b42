// Source lines of places in shipped images, read from their debug companions by Debian's
// llvm-symbolizer. The program runs as a child process, started on the first question and kept
// for the rest of the command: a boot without faults never starts it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../core/fault.h"

namespace boardsim::symbols {

struct Symbolized {
  std::vector<SourcePlace> places;      // the function at the place, then those it is inlined into
  std::optional<uint64_t> functionStart;  // the offset of the outermost function's first instruction
};

class Symbolizer {
 public:
  // The one of this process, running llvm-symbolizer as PATH finds it.
  static Symbolizer &Get();
  // PROGRAM: a path, or a name PATH finds; "" finds llvm-symbolizer, else the newest
  // llvm-symbolizer-NN.
  explicit Symbolizer(std::string program = "");
  ~Symbolizer();
  Symbolizer(const Symbolizer &) = delete;
  Symbolizer &operator=(const Symbolizer &) = delete;

  // What the companion COMPANION says of OFFSET (from its image's start); nothing when it knows
  // nothing of it, or the program cannot be run.
  std::optional<Symbolized> Lookup(const std::string &companion, uint64_t offset);

 private:
  bool Start();
  void Stop();
  std::optional<std::string> Ask(const std::string &line);

  std::string program_;
  std::mutex mutex_;
  pid_t child_ = -1;
  int socket_ = -1;
  bool failed_ = false;  // it could not be started, or stopped answering: not tried again
  std::string pending_;  // what it sent past the last answer read
  std::map<std::pair<std::string, uint64_t>, std::optional<Symbolized>> answers_;
};

}  // namespace boardsim::symbols
