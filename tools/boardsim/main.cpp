// boardsim: runs the platform's driver images through an emulated boot of a board.
#include "commands.h"
#include "cpu/unicorn_internals.h"
#include "program.h"

int main(int argc, char **argv) {
  using namespace boardsim;
  CLI::App app("", "boardsim");
  command_line::Describe(app,
                         "boardsim: boots a board's UEFI drivers in an emulator and reports what they did.\n"
                         "Without a board file the built-in default board (boards/default.toml) is used.");
  // Which CPU emulator runs the shipped images, and the path guest stores take in it.
  app.set_version_flag("--version", [] { return "boardsim\nCPU emulator: " + cpu::internals::Describe(); },
                       "Show which CPU emulator runs the shipped images, and how, and exit");
  app.require_subcommand(1);
  app.fallthrough(false);
  Run run;
  AddBootCommand(app, run);
  AddPageCommand(app, run);
  AddSelCommand(app, run);
  AddHiiCommands(app, run);
  AddMatrixCommand(app, run);
  AddSweepCommand(app, run);
  AddMergeCommand(app, run);
  return command_line::RunProgram(app, argc, argv, run);
}
