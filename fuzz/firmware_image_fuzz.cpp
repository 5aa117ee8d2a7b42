// fwimage's reader and `add`, in memory: the input is a firmware image (volumes, files,
// sections, nesting, LZMA), listed as text and as JSON, and handed to `add` with one of three
// sound driver files (X64, AARCH64, EBC; the first byte picks). Whatever `add` writes must list
// whole again: fwimage never writes an image it would refuse to read. The same bytes are also
// read as one firmware file and as one dependency expression.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <firmware_volume/add_files.h>
#include <firmware_volume/depex.h>
#include <firmware_volume/file_header.h>
#include <firmware_volume/firmware_file.h>
#include <firmware_volume/image_listing.h>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace firmware_volume;

// A sound DRIVER file: a DXE_DEPEX of TRUE, a PE32 image stating MACHINE, a UI name.
Bytes DriverFile(uint8_t seed, uint16_t machine) {
  Bytes pe32(0x60, 0);
  pe32[0] = 'M', pe32[1] = 'Z', pe32[0x3C] = 0x40, pe32[0x40] = 'P', pe32[0x41] = 'E';
  pe32[0x44] = uint8_t(machine), pe32[0x45] = uint8_t(machine >> 8);
  const uint8_t depex[] = {kDepexTrue, kDepexEnd};
  GuidBytes name;
  for (int i = 0; i < 16; ++i) name.bytes[i] = uint8_t(seed * 31 + i);
  std::string error;
  return *BuildDriverFile({name, depex, pe32, "FuzzDxe"}, error);
}

const Bytes kFiles[] = {DriverFile(1, 0x8664), DriverFile(2, 0xAA64), DriverFile(3, 0x0EBC)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  std::string error, listing;
  bool listable = ListImage(bytes, listing, error);
  std::string json;
  ListImageJson(bytes, json, error);

  const Bytes &file = kFiles[size ? data[0] % 3 : 0];
  std::vector<NamedBytes> files = {{"a.ffs", file}};
  AddSummary summary;
  if (auto output = AddFiles({"image.fd", bytes}, files, error, &summary)) {
    if (!listable) __builtin_trap();  // took an image it refuses to list
    std::string again, why;
    if (!ListImage(*output, again, why)) __builtin_trap();  // wrote what it refuses to read
    if (summary.filesAdded != 1 || summary.lengthAfter < summary.lengthBefore) __builtin_trap();
  }

  ReadFirmwareFile(bytes, true, error);
  ReadFirmwareFile(bytes, false, error);
  DecodeDepex(bytes, error);
  return 0;
}
