// boardsim: runs the platform's driver images through an emulated boot of a board.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

static const char kUsage[] =
    "usage: boardsim boot [BOARD.toml] [--report FILE.json] [--trace mmio,bs,bmc,pool] [--fail NAME:N[,N...]]\n"
    "       boardsim matrix [BOARD.toml] [--board-types N-M]\n"
    "       boardsim sel  [BOARD.toml]\n"
    "       boardsim page [BOARD.toml] [--lang en-US|zh-Hans] [--svg FILE]\n"
    "       boardsim hii export [BOARD.toml] --guid GUID --out FILE\n"
    "       boardsim sweep [BOARD.toml] [--report]\n"
    "\n"
    "sel boots the board and lists the BMC event log it left: record number, time, severity, text.\n"
    "sweep boots the board once cleanly, then once for every service call it made with that call\n"
    "failing, and reports what went wrong (exit status 1 when anything did); --report lists every call.\n"
    "Without a board file the built-in default board is used.\n";

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "boot") return boardsim::BootCommand(args);
  if (command == "matrix") return boardsim::MatrixCommand(args);
  if (command == "sel") return boardsim::SelCommand(args);
  if (command == "page") return boardsim::PageCommand(args);
  if (command == "hii") return boardsim::HiiCommand(args);
  if (command == "sweep") return boardsim::SweepCommand(args);
  std::cerr << "boardsim: unknown command '" << command << "'\n" << kUsage;
  return 2;
}
