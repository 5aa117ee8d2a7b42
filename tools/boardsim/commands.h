// The boardsim sub-commands: each adds itself, its options and its help to the program's
// command line, and returns what runs when it is chosen (an exit status from command_line.h).
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace boardsim {

using Run = std::function<int()>;

void AddBootCommand(CLI::App &app, Run &run);
void AddMatrixCommand(CLI::App &app, Run &run);
void AddSelCommand(CLI::App &app, Run &run);
void AddSweepCommand(CLI::App &app, Run &run);
void AddPageCommand(CLI::App &app, Run &run);
void AddHiiCommands(CLI::App &app, Run &run);

}  // namespace boardsim
