// The boardsim sub-commands.
#pragma once

#include <string>
#include <vector>

namespace boardsim {

int BootCommand(const std::vector<std::string> &args);
int MatrixCommand(const std::vector<std::string> &args);
// Boots the board and lists the BMC event log it left.
int SelCommand(const std::vector<std::string> &args);
// Boots the board once per service call of a clean boot, with that call failing.
int SweepCommand(const std::vector<std::string> &args);
int PageCommand(const std::vector<std::string> &args);
int HiiCommand(const std::vector<std::string> &args);

}  // namespace boardsim
