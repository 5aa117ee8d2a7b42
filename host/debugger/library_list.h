// The images in guest memory as a debugger's library list (qXfer:libraries:read): each image's
// debug companion with the address of its first section, which is what gdb relocates the
// symbols of a PE file by.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace boardsim::debugger {

class LibraryList {
 public:
  void Add(uint64_t base, const std::string &companion, uint64_t firstSection);
  void Remove(uint64_t base);
  std::string Xml() const;

 private:
  struct Library {
    std::string companion;
    uint64_t firstSection = 0;
  };
  std::map<uint64_t, Library> libraries_;  // by load address
};

// The debug companion beside an image: NAME.efi's is NAME.debug in the same folder, as an
// absolute path.
std::string CompanionPath(const std::string &imagePath);
// From a PE image's first page: the offset of its lowest section from its base; 0 when the
// headers are not those of a PE image.
uint64_t FirstSectionOffset(std::span<const uint8_t> headers);

}  // namespace boardsim::debugger
