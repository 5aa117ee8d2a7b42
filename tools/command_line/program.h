// The shape every command-line tool of the project has: one set of exit statuses, --help and the
// usage drawn by CLI11 from the options themselves, one line on standard error for bad usage
// (naming the help to read), and every write to standard output checked.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace command_line {

// The same for every tool and command.
enum ExitStatus : int {
  kExitClean = 0,   // done, and nothing was found wrong
  kExitFaults = 1,  // done, and what it examined has faults (a boot's faults, a damaged image)
  kExitUsage = 2,   // bad usage, or input refused: an unknown option, a bad value, a refused file
  kExitFile = 3,    // a file could not be read or written; the system's reason is given
};

// What a command runs once the command line is parsed; returns an exit status.
using Run = std::function<int()>;

// Names the program in messages and help, and puts the exit statuses under its help.
void Describe(CLI::App &app, const std::string &description);

// Sets what a command's help says below its options: DETAILS, then the exit statuses.
void Explain(CLI::App &command, const std::string &details);

// The program's name, as messages start: "boardsim", "fwimage".
const std::string &ProgramName();

// Ends a command with STATUS; its message has been printed already.
[[noreturn]] void Stop(int status);

// Prints "PROGRAM: MESSAGE" on standard error and ends the command with STATUS.
[[noreturn]] void Refuse(int status, const std::string &message);

// Flushes standard output: false, with the reason said (once), when anything written to it did
// not get there (a full disk, a closed pipe).
bool StandardOutputWritten();

// Parses the command line and runs what the chosen command set in `run`: help on standard output
// with status 0; bad usage with one message and status 2; then the command's status, or 3 when
// anything it wrote to standard output did not get there.
int RunProgram(CLI::App &app, int argc, char **argv, const Run &run);

}  // namespace command_line
