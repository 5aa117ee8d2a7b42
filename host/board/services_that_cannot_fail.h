// The services that cannot fail when handed what the firmware got from the platform (a pool block
// it allocated, an event it created, a package list it published). Failing one of them would test
// an invention of the emulator, not a fault the platform can throw: the fault sweep never fails
// them, and the whole-boot fuzz target never plans a failure of them.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace boardsim {

inline constexpr std::array<std::string_view, 3> kServicesThatCannotFail = {"FreePool", "CloseEvent",
                                                                            "RemovePackageList"};

inline bool CannotFail(std::string_view service) {
  return std::find(kServicesThatCannotFail.begin(), kServicesThatCannotFail.end(), service) !=
         kServicesThatCannotFail.end();
}

}  // namespace boardsim
