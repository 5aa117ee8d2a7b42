// boardsim: runs the platform's driver images through an emulated boot of a board.
#include <iostream>
#include <string>
#include <vector>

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
  // A word where a command belongs that names none: say so, with the commands there are.
  for (CLI::App *level = &app; level != nullptr;) {
    int at = 1;
    std::string path = "boardsim";
    if (level != &app) {
      at = 2;
      path += " " + level->get_name();
    }
    if (argc <= at || argv[at][0] == '-') break;
    std::vector<CLI::App *> commands = level->get_subcommands({});
    if (commands.empty()) break;
    CLI::App *named = nullptr;
    std::string names;
    for (CLI::App *command : commands) {
      names += (names.empty() ? "" : ", ") + command->get_name();
      if (command->get_name() == argv[at]) named = command;
    }
    if (named == nullptr) {
      std::cerr << "boardsim: unknown command '" << (level == &app ? "" : level->get_name() + " ") << argv[at]
                << "'; " << path << " takes " << names << ". Run '" << path << " --help'.\n";
      return kExitUsage;
    }
    level = (level == &app && !named->get_subcommands({}).empty()) ? named : nullptr;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp &help) {
    return app.exit(help);
  } catch (const CLI::ParseError &error) {
    // The help to read is that of the deepest command given.
    std::string command = "boardsim";
    for (CLI::App *level = &app; !level->get_subcommands().empty();) {
      level = level->get_subcommands().front();
      command += " " + level->get_name();
    }
    std::cerr << "boardsim: " << error.what() << "\nRun '" << command << " --help'.\n";
    return kExitUsage;
  }
  try {
    return run ? run() : kExitUsage;
  } catch (const Stop &stop) {
    return stop.status;
  }
}
