// Helpers for the SATA information page tests: small boards that run the page driver alone,
// the page's strings as published, and the driver's console lines without source line numbers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "scenario.h"

namespace boardsim::testing {

inline constexpr std::string_view kSataPageGuid = "18f0099a-4c52-4dd2-97c4-f9e835e65d04";
inline constexpr std::string_view kPasswordFlagGuid = "d423dce8-9a4f-4867-8483-8204c81aee8f";

struct SataBoardOptions {
  unsigned boardType = 0x13;
  bool signature = true;
  bool mainFormset = false;
  unsigned enter = 1;
  const char *unload = "";  // "SataPortPageDxe" to unload the driver at the end
};

// Board text: SataPortPageDxe alone on a board as `options` say; `rest` adds tables ([[disk]],
// [[variable]], [fail], ...).
std::string SataBoard(std::string_view rest, const SataBoardOptions &options = {});

// One [[disk]] table.
std::string Disk(std::string_view keys);

// The page's strings by ID in one language, UTF-8, from the newest SATA package list the report
// holds; empty when none was published.
std::map<int, std::string> PageStrings(const BootReport &report, const std::string &language);
// How many SATA package lists the report holds.
size_t SataLists(const BootReport &report);

// The console as lines, with the source line of "[Function][123]" messages taken out
// ("[Function]...") so that tests do not depend on where a message sits in its file.
std::vector<std::string> ConsoleLines(const std::string &console);
// Only the lines of the page driver: those that start with '[' or name SataSetupCallback.
std::vector<std::string> SataLines(const BootReport &report);

// Numbers of the calls of a service that one image made in the first boot, in order.
std::vector<uint32_t> CallNumbers(const BootReport &report, std::string_view service, std::string_view image);

// Zh-Hans placeholders as UTF-8, control characters included.
std::string NotInstalledZh();
std::string NoneZh();

// A machine with the page driver loaded, for what a whole boot does not do: triggers after
// unload, disks that go away between triggers, hand-made device paths.
class SataMachine {
 public:
  explicit SataMachine(std::string_view toml);
  ~SataMachine();

  EFI_STATUS Start();
  void EnterSetup();
  EFI_STATUS Unload();
  // Live SATA package lists, oldest first.
  std::vector<const hii::HiiRecord *> SataLists() const;
  std::map<int, std::string> Strings(const std::string &language) const;
  std::vector<std::string> Faults() const;

  BoardConfig board;
  PersistentState state;
  std::unique_ptr<Machine> machine;
  int image = -1;
};

}  // namespace boardsim::testing
