// boardsim: runs the platform's driver images through an emulated boot of a board.
#include "commands.h"
#include "program.h"

int main(int argc, char **argv) {
  using namespace boardsim;
  CLI::App app("", "boardsim");
  command_line::Describe(app,
                         "boardsim: boots a board's UEFI drivers in an emulator and reports what they did.\n"
                         "Without a board file the built-in default board (boards/default.toml) is used.");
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
