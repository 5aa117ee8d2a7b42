// The real UEFI images this build produces: every registered driver for every architecture,
// as the build passes them in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct BuiltImage {
  std::string architecture;  // AARCH64, X64
  std::string name;          // PinDirectionDxe, ...
  std::string path;
};

std::vector<BuiltImage> BuiltImages();

// The PE machine type of an architecture's images; 0 for an architecture the check does not know.
uint16_t MachineOf(const std::string &architecture);

// Names parameterised tests after the image: AARCH64_PinDirectionDxe.
std::string ImageTestName(const BuiltImage &image);
inline void PrintTo(const BuiltImage &image, std::ostream *out) { *out << image.path; }
