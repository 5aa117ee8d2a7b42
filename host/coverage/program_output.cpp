/*
 * Spawns the child with its standard output on a pipe, drains the pipe, and reaps the child after
 * every successful spawn. Waiting before draining could hang, since a child blocks once the pipe
 * is full.
 */
#include "program_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace boardsim::coverage {

std::optional<std::string> ProgramOutput(const std::vector<std::string> &argv, std::string &error, size_t largest) {
  if (argv.empty()) {
    error = "no program to run";
    return std::nullopt;
  }
  int pipeEnds[2];
  // Close-on-exec keeps both ends out of the child; the copy made on its standard output does not
  // inherit the flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, read would never report the end of the output.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    // posix_spawnp returns its error number instead of setting errno.
    error = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  std::string output;
  bool tooMuch = false;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // With LARGEST 10 and 8 bytes held, 2 more fit but 3 stop the loop.
    if (output.size() + size_t(got) > largest) {
      tooMuch = true;
      break;
    }
    output.append(buffer, size_t(got));
  }
  close(pipeEnds[0]);  // a child still writing gets SIGPIPE and ends
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the status, as closing the pipe early may itself have ended the child by
  // SIGPIPE.
  if (tooMuch) {
    error = argv[0] + " printed more than " + std::to_string(largest) + " bytes";
    return std::nullopt;
  }
  if (WIFSIGNALED(status)) {
    error = argv[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status));
    return std::nullopt;
  }
  return output;
}

}  // namespace boardsim::coverage
