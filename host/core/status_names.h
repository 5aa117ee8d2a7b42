// How a status is named for people: the constant's name in reports, the firmware's own words
// in console text.
#pragma once

#include <string>

#include <uefi/base.h>

namespace boardsim {

// The name of the status constant ("EFI_NOT_FOUND"); hex for a code without one.
std::string StatusConstantName(EFI_STATUS status);
// The words the firmware prints for a status with %r ("Not Found").
std::string StatusText(EFI_STATUS status);

}  // namespace boardsim
