// The boardsim sub-commands: each adds itself, its options and its help to the program's
// command line, and sets what runs when it is chosen (an exit status, command_line::ExitStatus).
#pragma once

#include <CLI/CLI.hpp>

#include "program.h"

namespace boardsim {

using command_line::Run;

void AddBootCommand(CLI::App &app, Run &run);
void AddMatrixCommand(CLI::App &app, Run &run);
void AddSelCommand(CLI::App &app, Run &run);
void AddSweepCommand(CLI::App &app, Run &run);
void AddMergeCommand(CLI::App &app, Run &run);
void AddPageCommand(CLI::App &app, Run &run);
void AddHiiCommands(CLI::App &app, Run &run);

}  // namespace boardsim
