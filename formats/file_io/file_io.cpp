/*
 * Reads whole regular files into memory and replaces output files through a temporary file and a
 * rename. Both directions judge a path by its stat data before touching content, and report
 * failure as one line that starts with the path. A write runs CheckOutputPath twice, before the
 * temporary file is made and again just before the rename. While it runs, TemporaryGuard and the
 * signal handler share the file's name through gTemporary, so only one write may be in progress in
 * the process at a time.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include <binary/refusal.h>

namespace file_io {
namespace {

using binary::Fail;
using binary::Refuse;

// Call this before anything else that may set errno, such as close or unlink.
std::string Errno() { return std::strerror(errno); }

std::string HexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The temporary file being written, removed by the signal handler: a fixed buffer, since the
// handler may only call async-signal-safe functions.
char gTemporary[4096];

// Putting the default action back before raising the signal again makes the process end as killed
// by that signal, which its parent can see.
void RemoveTemporaryAndDie(int signal) {
  if (gTemporary[0] != '\0') unlink(gTemporary);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// While alive, the signals above remove the temporary file TEMPORARY before they end the process.
class TemporaryGuard {
 public:
  explicit TemporaryGuard(const std::string &temporary) {
    // At most 4095 characters are copied into the zero-initialised buffer, so its last byte stays
    // the terminator. The name is stored before the handlers are installed.
    std::strncpy(gTemporary, temporary.c_str(), sizeof gTemporary - 1);
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i)
      previous_[i] = std::signal(kCleanupSignals[i], RemoveTemporaryAndDie);
  }
  ~TemporaryGuard() {
    // The old handlers return first; only then is the name they no longer need cleared.
    for (size_t i = 0; i < std::size(kCleanupSignals); ++i) std::signal(kCleanupSignals[i], previous_[i]);
    gTemporary[0] = '\0';
  }
  TemporaryGuard(const TemporaryGuard &) = delete;
  TemporaryGuard &operator=(const TemporaryGuard &) = delete;

 private:
  void (*previous_[std::size(kCleanupSignals)])(int);
};

// Comparing device and inode also catches a hard link or another spelling of the same path. A path
// that cannot be examined counts as different.
bool SameFile(const struct stat &a, const std::string &path) {
  struct stat b;
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A write may take only part of the bytes, so the rest is offered again. A result of 0 is a
// failure, or the loop could spin forever.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(fd, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes = bytes.subspan(size_t(done));
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string &path, std::string &error, uint64_t largest) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, so that the file type check
  // below can refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Refuse(error, path + ": cannot open: " + Errno());
  struct stat status;
  std::vector<uint8_t> bytes;
  auto fail = [&](std::string what) {
    close(fd);
    return Refuse(error, path + ": " + what);
  };
  if (fstat(fd, &status) != 0) return fail("cannot read: " + Errno());
  if (S_ISDIR(status.st_mode)) return fail("is a folder, not a file");
  if (!S_ISREG(status.st_mode)) return fail("is not a regular file (a device, FIFO or socket): give a file");
  // The limit is checked before the buffer is sized, so an oversized file costs no memory.
  if (uint64_t(status.st_size) > largest)
    return fail("holds " + HexText(uint64_t(status.st_size)) + " bytes, more than the " + HexText(largest) +
                " read at most");
  bytes.resize(size_t(status.st_size));
  size_t got = 0;
  // Reading stops at the size fstat gave; bytes appended since then are not taken.
  while (got < bytes.size()) {
    ssize_t done = read(fd, bytes.data() + got, bytes.size() - got);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return fail("cannot read: " + Errno());
    if (done == 0) break;
    got += size_t(done);
  }
  close(fd);
  bytes.resize(got);  // a file that shrank while read is taken as it was read
  return bytes;
}

bool CheckOutputPath(const std::string &path, const OutputRules &rules, std::string &error) {
  struct stat status;
  // lstat looks at a link itself rather than its target, which the symbolic link check below
  // depends on.
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return true;
    return Fail(error, path + ": cannot be checked: " + Errno());
  }
  for (size_t index = 0; index < rules.inputs.size(); ++index) {
    if (!SameFile(status, rules.inputs[index])) continue;
    // The first entry of inputs is the main input and gets its own wording.
    if (index == 0) return Fail(error, path + ": is the input, which " + rules.tool + " leaves untouched");
    return Fail(error, path + ": is also an input (" + rules.inputs[index] + "), which " + rules.tool +
                   " leaves untouched: give the output its own path");
  }
  if (S_ISLNK(status.st_mode))
    return Fail(error, path + ": is a symbolic link, which " + rules.tool +
                   " does not replace or write through: give the path of a file");
  if (S_ISDIR(status.st_mode)) return Fail(error, path + ": is a folder: give the path of a file");
  if (!S_ISREG(status.st_mode))
    return Fail(error, path + ": is not a regular file (a device, FIFO or socket), which " + rules.tool +
                   " never replaces: give the path of a file");
  if (!rules.replaceExisting) return Fail(error, path + ": exists: give --force to replace it");
  // rename needs write permission on the folder, not on the file it replaces, so ownership and the
  // write bit have to be checked here.
  if (status.st_uid != geteuid() || !(status.st_mode & S_IWUSR))
    return Fail(error, path + ": belongs to another user or is read-only, which " + rules.tool + " does not replace");
  return true;
}

bool WriteWholeFile(const std::string &path, std::span<const uint8_t> bytes, const OutputRules &rules,
                    std::string &error) {
  if (!CheckOutputPath(path, rules, error)) return false;
  std::filesystem::path target(path);
  // rename cannot cross file systems, hence the same folder: "out/fw.bin" is written as
  // "out/.fw.bin.XXXXXX", and a bare name uses ".".
  std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  mode_t mode = 0666;
  struct stat existing;
  if (stat(path.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 turns
    // 0666 into 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }

  TemporaryGuard guard(temporary);
  int fd = mkstemp(temporary.data());
  if (fd < 0) return Fail(error, path + ": cannot create a file beside it: " + Errno());
  // mkstemp has replaced the X's in the name, so the handler's copy must be refreshed to name the
  // real file.
  std::strncpy(gTemporary, temporary.c_str(), sizeof gTemporary - 1);
  // mkstemp creates the file with mode 0600, hence fchmod. The data is flushed before the rename,
  // so that a crash cannot leave PATH naming unwritten content.
  bool written = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // The reason is saved now because close may overwrite errno.
  std::string why = written ? "" : Errno();
  if (close(fd) != 0 && written) {
    written = false;
    why = Errno();
  }
  // Whatever appeared at PATH while the bytes were written is judged again before it is replaced.
  if (written && !CheckOutputPath(path, rules, error)) {
    unlink(temporary.c_str());
    return false;
  }
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    // An empty reason here means that rename itself failed; it is read before unlink can change
    // errno.
    if (why.empty()) why = Errno();
    unlink(temporary.c_str());
    return Fail(error, path + ": cannot write: " + why);
  }
  // Flushing the folder makes the rename itself durable. Errors are ignored, since the new file is
  // already in place.
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

}  // namespace file_io
