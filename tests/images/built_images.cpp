#include "built_images.h"

#include <sstream>

#include "pe_reader.h"

namespace {

std::vector<std::string> SplitCommas(const std::string &text) {
  std::vector<std::string> parts;
  std::istringstream in(text);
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
  if (architecture == "AARCH64") return pe::kMachineArm64;
  if (architecture == "X64") return pe::kMachineX64;
  return 0;
}

std::string ImageTestName(const BuiltImage &image) { return image.architecture + "_" + image.name; }
