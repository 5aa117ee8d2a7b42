#include "program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

namespace command_line {
namespace {

std::string program = "program";

// Standard output as the tools write it (std::cout): buffered, written with write(2), and the
// first write that fails remembered with its reason, which stdio would have lost by the time the
// program ends. What comes after a failed write is dropped.
class CheckedStandardOutput : public std::streambuf {
 public:
  CheckedStandardOutput() { Empty(); }
  int error() const { return error_; }

 protected:
  int overflow(int c) override {
    if (!Drain()) return traits_type::eof();
    if (c != traits_type::eof()) {
      *pptr() = char(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  void Empty() { setp(buffer_, buffer_ + sizeof(buffer_)); }
  bool Drain() {
    for (const char *at = pbase(); at < pptr() && error_ == 0;) {
      ssize_t written = ::write(STDOUT_FILENO, at, size_t(pptr() - at));
      if (written >= 0) {
        at += written;
      } else if (errno != EINTR) {
        error_ = errno;
      }
    }
    Empty();
    return error_ == 0;
  }

  char buffer_[1 << 16];
  int error_ = 0;
};

CheckedStandardOutput standardOutput;

// The deepest command the command line chose: the help to point to.
const CLI::App *ChosenCommand(const CLI::App &app, std::string &path) {
  path = app.get_name();
  const CLI::App *level = &app;
  while (!level->get_subcommands().empty()) {
    level = level->get_subcommands().front();
    path += " " + level->get_name();
  }
  return level;
}

std::string CommandNames(const CLI::App &command) {
  std::string names;
  for (const CLI::App *sub : command.get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
  return names;
}

// One message for bad usage: what is wrong and the help to read. A word where a command belongs
// that names none is said as such, with the commands there are.
std::string FailureMessage(const CLI::App *app, const CLI::Error &error) {
  std::string path;
  const CLI::App *chosen = ChosenCommand(*app, path);
  std::vector<std::string> rest = chosen->remaining();
  bool wantsCommand = !chosen->get_subcommands({}).empty() && chosen->get_require_subcommand_min() > 0;
  if (wantsCommand && !rest.empty() && !rest.front().empty() && rest.front()[0] != '-') {
    std::string given = path == app->get_name() ? rest.front() : path.substr(app->get_name().size() + 1) + " " + rest.front();
    return program + ": unknown command '" + given + "'; " + path + " takes " + CommandNames(*chosen) + ". Run '" +
           path + " --help'.\n";
  }
  return program + ": " + error.what() + "\nRun '" + path + " --help'.\n";
}

}  // namespace

const char kExitStatuses[] =
    "Exit status: 0 clean, 1 faults found, 2 bad usage or refused input, 3 a file could not be read or written.\n"
    "Every command takes --help.";

void Describe(CLI::App &app, const std::string &description) {
  program = app.get_name();
  app.description(description);
  app.footer(kExitStatuses);
  app.failure_message(FailureMessage);
}

void Explain(CLI::App &command, const std::string &details) { command.footer(details + "\n\n" + kExitStatuses); }

const std::string &ProgramName() { return program; }

void Stop(int status) { throw CLI::RuntimeError(status); }

void Refuse(int status, const std::string &message) {
  std::cerr << program << ": " << message << "\n";
  Stop(status);
}

bool StandardOutputWritten() {
  static bool said = false;
  std::cout.flush();
  errno = 0;
  bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);  // anything written through stdio
  int why = standardOutput.error() != 0 ? standardOutput.error() : errno;
  if (flushed && standardOutput.error() == 0 && std::cout.good()) return true;
  if (said) return false;
  said = true;
  std::cerr << program << ": standard output: cannot write" << (why != 0 ? std::string(": ") + std::strerror(why) : "")
            << "\n";
  return false;
}

int RunProgram(CLI::App &app, int argc, char **argv, const Run &run) {
  std::streambuf *stdioOutput = std::cout.rdbuf(&standardOutput);
  int status = kExitClean;
  try {
    app.parse(argc, argv);
    status = run ? run() : kExitUsage;
  } catch (const CLI::CallForHelp &help) {
    status = app.exit(help);
  } catch (const CLI::CallForAllHelp &help) {
    status = app.exit(help);
  } catch (const CLI::CallForVersion &version) {
    status = app.exit(version);
  } catch (const CLI::RuntimeError &stop) {
    status = stop.get_exit_code();
  } catch (const CLI::ParseError &error) {
    app.exit(error);
    status = kExitUsage;
  }
  bool written = StandardOutputWritten();
  std::cout.rdbuf(stdioOutput);
  return written ? status : kExitFile;
}

}  // namespace command_line
