#include "shipped_image.h"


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

uint16_t MachineFor(ImageKind kind) {
  return kind == ImageKind::kAarch64 ? pe_coff::kMachineAarch64 : pe_coff::kMachineX64;
}

// What each page of the image lets a driver do: the headers read-only, each section as its
// flags say, pages no section covers not at all. A page two sections share gets the rights of
// both.
std::vector<uint32_t> PageRights(const PeLayout &layout, size_t pages) {
  constexpr uint64_t kPage = GuestMemory::kPage;
  std::vector<uint32_t> rights(pages, UC_PROT_NONE);
  auto grant = [&](uint64_t begin, uint64_t size, uint32_t what) {
    for (uint64_t page = begin / kPage; page < (begin + size + kPage - 1) / kPage && page < pages; page++) {
      rights[page] |= what;
    }
  };
  grant(0, layout.sizeOfHeaders, UC_PROT_READ);
  for (const PeSection &section : layout.sections) {
    uint32_t span = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
    uint32_t what = UC_PROT_READ | (section.executable ? UC_PROT_EXEC : 0) | (section.writable ? UC_PROT_WRITE : 0);
    grant(section.virtualAddress, span, what);
  }
  return rights;
}

}  // namespace

bool LoadShippedImage(ImageCode &image, const std::string &directory, std::string &error) {
  std::string base = directory + "/" + image.name;
  image.path = base + ".efi";
  std::vector<uint8_t> pe, ffs;
  if (!ReadWholeFile(image.path, pe, error) || !ReadWholeFile(base + ".ffs", ffs, error)) return false;
  std::optional<PeLayout> layout = ReadPeImage(pe, MachineFor(image.kind), error);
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

  constexpr uint64_t kPage = GuestMemory::kPage;
  uint64_t size = (uint64_t(layout->sizeOfImage) + kPage - 1) & ~(kPage - 1);
  GuestMemory::Placement placement = GuestMemory::Get().PlaceImage(size);
  if (placement.address == 0) {
    error = "guest memory has no room left for " + image.path;
    return false;
  }
  if (!CanRunAt(*layout, placement.address, error)) {
    GuestMemory::Get().RemoveImage(placement, size);
    error = image.path + ": " + error;
    return false;
  }
  auto *bytes = reinterpret_cast<uint8_t *>(placement.address);
  PlacePeImage(pe, *layout, bytes, placement.address);

  ShippedCode shipped;
  shipped.entry = placement.address + layout->entryPoint;
  shipped.application = layout->IsApplication();
  shipped.placement = placement;
  shipped.layout.id = placement.id;
  shipped.layout.begin = placement.address;
  shipped.layout.size = size;
  std::vector<uint32_t> rights = PageRights(*layout, size / kPage);
  for (size_t page = 0; page < rights.size();) {
    size_t run = page;
    while (run < rights.size() && rights[run] == rights[page]) run++;
    if (rights[page] != UC_PROT_NONE) {
      shipped.layout.pieces.push_back({page * kPage, (run - page) * kPage, rights[page]});
      if ((rights[page] & UC_PROT_EXEC) && (rights[page] & UC_PROT_WRITE)) shipped.layout.writableCode = true;
    }
    page = run;
  }
  // What a driver may change goes back to its loaded state before every boot, as a fresh load
  // would leave it: its data, and its code too where a store may change code.
  for (const cpu::GuestImage::Piece &piece : shipped.layout.pieces) {
    if ((piece.rights & UC_PROT_WRITE) == 0) continue;
    ImageCode::Segment segment;
    segment.address = placement.address + piece.offset;
    segment.pristine.assign(bytes + piece.offset, bytes + piece.offset + piece.size);
    image.writable.push_back(std::move(segment));
  }
  image.begin = placement.address;
  image.end = placement.address + layout->sizeOfImage;
  image.shipped = std::move(shipped);
  return true;
}

void ReleaseShippedImage(ImageCode &image) {
  if (image.shipped) GuestMemory::Get().RemoveImage(image.shipped->placement, image.shipped->layout.size);
}

}  // namespace boardsim
