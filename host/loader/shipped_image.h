// Shipped driver images for the CPU emulator: NAME.efi (the PE32+ image) beside NAME.ffs, the
// firmware file it ships in, whose GUID and dependency section the dispatcher uses. The image is
// placed in guest memory and relocated for that address; each of its pages gets the rights its
// section's flags give, as firmware that protects images maps them.
#pragma once

#include <string>

#include "image_cache.h"

namespace boardsim {

// Fills IMAGE (whose name and kind are set) from the files of its folder; false with ERROR,
// which names what is wrong with which file.
bool LoadShippedImage(ImageCode &image, const std::string &directory, std::string &error);

// Gives the memory of a shipped image back.
void ReleaseShippedImage(ImageCode &image);

}  // namespace boardsim
