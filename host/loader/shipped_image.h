// Shipped driver images for the CPU emulator: NAME.efi (the PE32+ image) beside NAME.ffs, the
// firmware file it ships in, whose GUID and dependency section the dispatcher uses. The image
// is placed in memory of this process, relocated for that address and mapped for the guest at
// the same address.
#pragma once

#include <string>

#include "../board/image_kind.h"
#include "../cpu/guest_cpu.h"
#include "image_cache.h"

namespace boardsim {

// Fills IMAGE (whose name and path are set) from the files of its folder; false with ERROR,
// which names what is wrong with which file.
bool LoadShippedImage(ImageCode &image, const std::string &directory, cpu::GuestCpu &cpu, std::string &error);

// Gives the memory of a shipped image back.
void ReleaseShippedImage(ImageCode &image);

}  // namespace boardsim
