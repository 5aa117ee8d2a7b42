/*
 * Crosses two comma-separated lists that come in as macros, architectures and drivers, into one
 * list of image paths grouped by architecture, and maps an architecture's name to its PE machine
 * type.
 */
#include "built_images.h"

#include <sstream>

#include <pe_coff/pe_layout.h>

namespace {

std::vector<std::string> SplitCommas(const std::string &text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  // Empty parts are dropped, so "A,,B" gives A and B, and an empty list gives no images.
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::vector<BuiltImage> BuiltImages() {
  std::vector<BuiltImage> images;
  for (const std::string &architecture : SplitCommas(FIRMWARE_ARCHITECTURES))
    for (const std::string &name : SplitCommas(FIRMWARE_DRIVERS))
      images.push_back({architecture, name, std::string(FIRMWARE_IMAGE_DIR) + "/" + architecture + "/" + name + ".efi"});
  return images;
}

uint16_t MachineOf(const std::string &architecture) {
  for (uint16_t machine : {pe_coff::kMachineAarch64, pe_coff::kMachineX64})
    if (pe_coff::MachineName(machine) == architecture) return machine;
  return 0;
}

std::string ImageTestName(const BuiltImage &image) { return image.architecture + "_" + image.name; }
