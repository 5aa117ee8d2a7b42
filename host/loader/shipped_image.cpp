#include "shipped_image.h"

#include <sys/mman.h>

#include <cstring>

#include <file_io/file_io.h>
#include <firmware_volume/firmware_file.h>

#include "pe_image.h"

namespace boardsim {
namespace {

// Larger than any driver image or file; bounds what a bad folder can make us read.
constexpr size_t kLargestFile = 2 * size_t(kLargestPeImage);

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
  std::optional<std::vector<uint8_t>> read = file_io::ReadWholeFile(path, error, kLargestFile);
  if (read) bytes = std::move(*read);
  return read.has_value();
}

uint16_t MachineFor(cpu::Arch arch) {
  return arch == cpu::Arch::kAarch64 ? pe_coff::kMachineAarch64 : pe_coff::kMachineX64;
}

}  // namespace

bool LoadShippedImage(ImageCode &image, const std::string &directory, cpu::GuestCpu &cpu, std::string &error) {
  std::string base = directory + "/" + image.name;
  image.path = base + ".efi";
  std::vector<uint8_t> pe, ffs;
  if (!ReadWholeFile(image.path, pe, error) || !ReadWholeFile(base + ".ffs", ffs, error)) return false;
  std::optional<PeLayout> layout = ReadPeImage(pe, MachineFor(cpu.arch()), error);
  if (!layout) {
    error = image.path + ": " + error;
    return false;
  }
  // The firmware file must carry this very image: its dependency and GUID are the ones shipped.
  std::string fileError;
  std::optional<firmware_volume::FirmwareFile> file = firmware_volume::ReadFirmwareFile(ffs, true, fileError);
  if (!file) {
    error = base + ".ffs: " + fileError;
    return false;
  }
  bool carriesImage = false;
  for (const firmware_volume::Section &section : file->sections) {
    std::span<const uint8_t> data = section.Body(ffs);
    if (section.type == firmware_volume::kSectionDxeDepex) image.dependency.emplace(data.begin(), data.end());
    if (section.type == firmware_volume::kSectionPe32) {
      carriesImage = data.size() == pe.size() && std::memcmp(data.data(), pe.data(), pe.size()) == 0;
    }
  }
  if (!carriesImage) {
    error = base + ".ffs does not carry " + image.path + ": the two files come from different builds";
    return false;
  }
  EFI_GUID guid;
  std::memcpy(&guid, file->name.bytes, sizeof(guid));
  image.fileGuid = guid;
  image.dispatch = DecodeImageDependency(image.dependency, image.dependencyError);

  size_t size = (size_t(layout->sizeOfImage) + 4095) & ~size_t(4095);
  void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    error = "no memory for " + image.path;
    return false;
  }
  auto *bytes = static_cast<uint8_t *>(memory);
  auto address = reinterpret_cast<uint64_t>(memory);
  PlacePeImage(pe, *layout, bytes, address);
  std::vector<std::pair<uint32_t, uint32_t>> code;
  for (const PeSection &section : layout->sections) {
    uint32_t span = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
    if (section.executable) {
      code.emplace_back(section.virtualAddress, span);
    } else {
      // Data goes back to its loaded state before every boot, as a fresh load would leave it.
      ImageCode::Segment segment;
      segment.address = address + section.virtualAddress;
      segment.pristine.assign(bytes + section.virtualAddress, bytes + section.virtualAddress + span);
      image.writable.push_back(std::move(segment));
    }
  }
  if (!cpu.MapImage(bytes, size, code, error)) {
    munmap(memory, size);
    image.writable.clear();
    return false;
  }
  image.begin = address;
  image.end = address + layout->sizeOfImage;
  image.guestEntry = address + layout->entryPoint;
  image.guestMemorySize = size;
  return true;
}

void ReleaseShippedImage(ImageCode &image) {
  if (image.guestEntry != 0) munmap(reinterpret_cast<void *>(image.begin), image.guestMemorySize);
}

}  // namespace boardsim
