// boardsim: runs the platform's driver images through an emulated boot of a board.
#include <iostream>

#include "command_line.h"
#include "commands.h"

int main(int argc, char **argv) {
  using namespace boardsim;
  CLI::App app(
      "boardsim: boots a board's UEFI drivers in an emulator and reports what they did.\n"
      "Without a board file the built-in default board (boards/default.toml) is used.\n"
      "Exit status: 0 clean, 1 the boot found faults, 2 bad usage or a refused board file, 3 a file could not be "
      "read or written.\n"
      "Every command takes --help.",
      "boardsim");
  app.require_subcommand(1);
  app.fallthrough(false);
  Run run;
  AddBootCommand(app, run);
  AddPageCommand(app, run);
  AddSelCommand(app, run);
  AddHiiCommands(app, run);
  AddMatrixCommand(app, run);
  AddSweepCommand(app, run);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp &help) {
    return app.exit(help);
  } catch (const CLI::ParseError &error) {
    std::cerr << "boardsim: " << error.what() << "\nRun 'boardsim --help' or 'boardsim COMMAND --help'.\n";
    return kExitUsage;
  }
  try {
    return run ? run() : kExitUsage;
  } catch (const Stop &stop) {
    return stop.status;
  }
}
