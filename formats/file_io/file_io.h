// Reading a whole file and writing one, in one place for every tool and the emulator's loader:
// what they read must be a regular file of bounded size; what they write goes to a temporary
// file beside the target, is flushed to disk and renamed into place, so that a refusal, a failed
// write or an interrupted run leaves nothing at the output path, and replaces only what the
// caller allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace file_io {

// Largest file read unless the caller asks for less: any firmware image or firmware file, with room.
inline constexpr uint64_t kLargestFileRead = uint64_t(1) << 30;

// The whole of the regular file PATH. Refuses, with ERROR set to "PATH: what is wrong", a path
// that cannot be opened, is not a regular file (a folder, a device such as /dev/zero, a FIFO), or
// holds more than LARGEST bytes.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string &path, std::string &error,
                                                  uint64_t largest = kLargestFileRead);

// What may be at an output path.
struct OutputRules {
  std::string tool;                 // the program, as messages name it
  bool replaceExisting = false;     // a regular file already there may be replaced (--force)
  std::vector<std::string> inputs;  // files the run reads: the output must be none of them
};

// Checks that PATH may be written under RULES, before any work: refuses, with ERROR set to
// "PATH: what is wrong[: what to do]", one of the inputs, a symbolic link, anything but a regular
// file, a regular file when RULES do not allow replacing it, and a file that belongs to another
// user or is read-only.
bool CheckOutputPath(const std::string &path, const OutputRules &rules, std::string &error);

// Writes BYTES to PATH: checks PATH again, writes a temporary file in PATH's folder, flushes it to
// disk, gives it the mode of the file it replaces (or 0666 less the umask), renames it to PATH
// and flushes the folder. Any failure, and SIGINT, SIGTERM, SIGHUP or SIGPIPE while writing,
// removes the temporary file; PATH is then as it was.
bool WriteWholeFile(const std::string &path, std::span<const uint8_t> bytes, const OutputRules &rules,
                    std::string &error);

}  // namespace file_io
