/*
 * Finds the source place of an image offset by asking an llvm-symbolizer child over a socket, one
 * question line and one JSON answer line at a time. Lookup takes the mutex, tries its cache, and
 * otherwise calls Ask, which starts the child when needed, sends the question and reads up to the
 * newline; ReadAnswer then parses the line. A failed start or a broken exchange sets failed_,
 * after which only cached answers are given. Ask and Start do not lock, so they rely on the mutex
 * Lookup holds.
 */
#include "symbolizer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

extern char **environ;

namespace boardsim::symbols {
namespace {

constexpr const char *kProgram = "llvm-symbolizer";
// The longest one answer may take: the first question of a companion reads its DWARF.
constexpr int kAnswerMilliseconds = 20'000;

bool IsProgram(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

std::vector<std::string> PathFolders() {
  std::vector<std::string> folders;
  const char *path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= all.size()) {
    size_t to = all.find(':', from);
    if (to == std::string::npos) to = all.size();
    // An empty entry means the current folder, as in a shell: "/bin:" gives "/bin" and ".", which
    // is why the loop also runs when from equals all.size().
    folders.push_back(to > from ? all.substr(from, to - from) : ".");
    from = to + 1;
  }
  return folders;
}

// NAME as PATH finds it; for llvm-symbolizer itself, else the newest llvm-symbolizer-NN.
std::string FindProgram(const std::string &name) {
  if (name.find('/') != std::string::npos) return IsProgram(name) ? name : "";
  std::string wanted = name.empty() ? kProgram : name;
  for (const std::string &folder : PathFolders()) {
    if (IsProgram(folder + "/" + wanted)) return folder + "/" + wanted;
  }
  // Only the default name falls back to a numbered one; a program asked for by name is found under
  // that name or not at all.
  if (!name.empty()) return "";
  std::string best;
  long bestVersion = -1;
  std::string prefix = std::string(kProgram) + "-";
  for (const std::string &folder : PathFolders()) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent *entry = readdir(dir)) {
      std::string file = entry->d_name;
      if (file.rfind(prefix, 0) != 0 || file.size() == prefix.size()) continue;
      char *end = nullptr;
      long version = std::strtol(file.c_str() + prefix.size(), &end, 10);
      // Versions compare as numbers, so 19 beats 9, and a name with more text after the number is
      // skipped. On a tie the folder earlier in PATH wins.
      if (*end != '\0' || version <= bestVersion || !IsProgram(folder + "/" + file)) continue;
      bestVersion = version;
      best = folder + "/" + file;
    }
    closedir(dir);
  }
  return best;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// One answer of --output-style=JSON: {"Symbol": [{"FunctionName", "FileName", "Line", "Column",
// "StartAddress"}, ...]}, innermost first; "??" and line 0 where it knows nothing.
std::optional<Symbolized> ReadAnswer(const std::string &text) try {
  auto answer = nlohmann::json::parse(text, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("Symbol") || !answer["Symbol"].is_array()) {
    return std::nullopt;
  }
  Symbolized symbolized;
  for (const auto &frame : answer["Symbol"]) {
    if (!frame.is_object()) return std::nullopt;
    SourcePlace place;
    place.function = frame.value("FunctionName", "");
    place.file = frame.value("FileName", "");
    place.line = frame.value("Line", 0u);
    place.column = frame.value("Column", 0u);
    if (place.function.empty() || place.function == "??") continue;
    if (place.file == "??") place.file.clear();
    if (place.file.rfind("./", 0) == 0) place.file.erase(0, 2);
    std::string start = frame.value("StartAddress", "");
    // Frames run from the innermost outwards, so clearing this each time leaves the start given by
    // the last kept frame, the outermost, and not one from an inlined function.
    symbolized.functionStart.reset();
    if (start.rfind("0x", 0) == 0 && start.size() > 2) {
      char *end = nullptr;
      unsigned long long value = std::strtoull(start.c_str() + 2, &end, 16);
      if (*end == '\0') symbolized.functionStart = value;
    }
    symbolized.places.push_back(std::move(place));
  }
  if (symbolized.places.empty()) return std::nullopt;
  return symbolized;
} catch (const nlohmann::json::exception &) {
  return std::nullopt;  // a field of another type than the program writes
}

}  // namespace

Symbolizer &Symbolizer::Get() {
  static Symbolizer symbolizer;
  return symbolizer;
}

Symbolizer::Symbolizer(std::string program) : program_(std::move(program)) {}

Symbolizer::~Symbolizer() { Stop(); }

bool Symbolizer::Start() {
  if (child_ > 0) return true;
  if (failed_) return false;
  // Set first so that each early return below leaves it set; only a successful spawn clears it.
  failed_ = true;
  std::string program = FindProgram(program_);
  if (program.empty()) return false;
  int ends[2];
  // Close-on-exec keeps the parent's end out of the child, which would otherwise hold its own
  // input open and never see it end. The dup2 copies made below do not carry the flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // The child reads the questions on its standard input and answers on its standard output, both
  // its end of one socket; what it complains of goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {program, "--inlining", "--relative-address", "--output-style=JSON"};
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If this copy stayed open, recv would not report the end of the stream when the child dies.
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return false;
  }
  child_ = child;
  socket_ = ends[0];
  failed_ = false;
  return true;
}

void Symbolizer::Stop() {
  if (child_ <= 0) return;
  close(socket_);  // the child ends at the end of its input
  socket_ = -1;
  int status;
  // Waits about a second at most, 100 sleeps of 10 ms, before it kills the child. The waitpid
  // calls also reap it, so no zombie remains.
  for (int waited = 0; waitpid(child_, &status, WNOHANG) == 0; waited++) {
    if (waited == 100) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
      break;
    }
    usleep(10'000);
  }
  child_ = -1;
  pending_.clear();
}

std::optional<std::string> Symbolizer::Ask(const std::string &line) {
  if (!Start()) return std::nullopt;
  // Kills first so that Stop need not wait out its second. After a timeout the child cannot be
  // kept: its late answer would be read as the answer to the next question.
  auto broken = [&]() -> std::optional<std::string> {
    kill(child_, SIGKILL);
    Stop();
    failed_ = true;
    return std::nullopt;
  };
  for (size_t sent = 0; sent < line.size();) {
    // MSG_NOSIGNAL turns a write to a dead child into an error return; SIGPIPE would by default
    // end this process. A send may take only part of the line, hence the loop.
    ssize_t n = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return broken();
    sent += size_t(n);
  }
  while (pending_.find('\n') == std::string::npos) {
    pollfd wait{socket_, POLLIN, 0};
    int ready = poll(&wait, 1, kAnswerMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return broken();
    char bytes[4096];
    ssize_t n = recv(socket_, bytes, sizeof(bytes), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return broken();
    pending_.append(bytes, size_t(n));
  }
  size_t end = pending_.find('\n');
  std::string answer = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return answer;
}

std::optional<Symbolized> Symbolizer::Lookup(const std::string &companion, uint64_t offset) {
  // The question names the file between quotes, on one line.
  if (companion.empty() || companion.find_first_of("\"\n\r") != std::string::npos) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  auto key = std::make_pair(companion, offset);
  auto known = answers_.find(key);
  // The stored answer may itself be empty: a place the program knows nothing of is remembered too
  // and not asked about again.
  if (known != answers_.end()) return known->second;
  std::optional<std::string> answer = Ask("\"" + companion + "\" " + Hex(offset) + "\n");
  if (!answer) return std::nullopt;  // not kept: the program is gone, not the answer
  return answers_[key] = ReadAnswer(*answer);
}

}  // namespace boardsim::symbols
