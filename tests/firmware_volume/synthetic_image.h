// A small firmware image built byte by byte for the tests, shaped like the real ones: an outer
// volume whose one file holds an LZMA GUID-defined section, which holds a volume-image section
// with the DXE volume (a DXE core file and free space). Checksums are computed here, not by the
// code under test.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <firmware_volume/lzma_codec.h>
#include <firmware_volume/pi_layout.h>
#include <pe_coff/pe_layout.h>

namespace synthetic {

using Bytes = std::vector<uint8_t>;
using firmware_volume::GuidBytes;

inline GuidBytes Guid(uint8_t seed) {
  GuidBytes guid;
  for (int i = 0; i < 16; ++i) guid.bytes[i] = uint8_t(seed + i * 7);
  return guid;
}

inline void Put(Bytes &bytes, size_t at, const void *value, size_t size) {
  std::memcpy(bytes.data() + at, value, size);
}
inline void Append(Bytes &bytes, const Bytes &more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
inline uint8_t ByteSum(const uint8_t *bytes, size_t size) { return uint8_t(std::accumulate(bytes, bytes + size, 0u)); }

inline Bytes Section(uint8_t type, const Bytes &body) {
  Bytes section(4 + body.size());
  firmware_volume::Write24(section.data(), uint32_t(section.size()));
  section[3] = type;
  std::copy(body.begin(), body.end(), section.begin() + 4);
  return section;
}

inline Bytes GuidDefinedSection(const GuidBytes &guid, uint16_t attributes, const Bytes &data) {
  Bytes header(20);
  uint16_t dataOffset = 24;
  Put(header, 0, guid.bytes, 16);
  Put(header, 16, &dataOffset, 2);
  Put(header, 18, &attributes, 2);
  Append(header, data);
  return Section(firmware_volume::kSectionGuidDefined, header);
}

// Sections laid one after another, each 4-byte aligned.
inline Bytes Sections(const std::vector<Bytes> &sections) {
  Bytes run;
  for (const Bytes &section : sections) {
    run.resize((run.size() + 3) / 4 * 4, 0);
    Append(run, section);
  }
  return run;
}

// A complete file of a volume of erase polarity 1, with both checksums right.
inline Bytes File(const GuidBytes &name, uint8_t type, uint8_t attributes, const Bytes &data) {
  Bytes file(24, 0);
  Put(file, 0, name.bytes, 16);
  file[18] = type;
  file[19] = attributes;
  firmware_volume::Write24(&file[20], uint32_t(24 + data.size()));
  file[16] = uint8_t(-ByteSum(file.data(), 24));  // State and the data checksum are still 0
  file[17] = (attributes & 0x40) ? uint8_t(-ByteSum(data.data(), data.size())) : 0xAA;
  file[23] = 0xF8;
  Append(file, data);
  return file;
}

// A driver file: a UI section and a raw section of RAWSIZE bytes of FILL (a pattern when FILL
// is 0, bytes that do not compress when it is 1).
inline Bytes DriverFile(uint8_t seed, size_t rawSize = 64, int fill = 0) {
  Bytes raw(rawSize);
  uint32_t noise = seed * 2654435761u + 1;
  for (size_t i = 0; i < rawSize; ++i)
    raw[i] = fill ? uint8_t((noise = noise * 1103515245u + 12345u) >> 23) : uint8_t(i);
  Bytes ui = {'D', 0, 'r', 0, 'v', 0, 0, 0};
  return File(
      Guid(seed), firmware_volume::kFileTypeDriver, 0x40,
      Sections({Section(firmware_volume::kSectionRaw, raw), Section(firmware_volume::kSectionUserInterface, ui)}));
}

// The least of a PE32 image that states its processor: DOS header, PE signature, machine.
inline Bytes Pe32(uint16_t machine) {
  Bytes image(0x60, 0);
  image[0] = 'M', image[1] = 'Z';
  uint32_t peAt = 0x40;
  Put(image, 0x3C, &peAt, 4);
  image[0x40] = 'P', image[0x41] = 'E';
  Put(image, 0x44, &machine, 2);
  return image;
}

// Sets the checksum of the volume header at AT in BYTES so its 16-bit words sum to 0.
inline void ResealVolumeHeader(Bytes &bytes, size_t at) {
  uint16_t headerLength, sum = 0, zero = 0;
  std::memcpy(&headerLength, &bytes[at + 48], 2);
  Put(bytes, at + 50, &zero, 2);
  for (size_t i = at; i < at + headerLength; i += 2) sum = uint16_t(sum + (bytes[i] | bytes[i + 1] << 8));
  uint16_t checksum = uint16_t(-sum);
  Put(bytes, at + 50, &checksum, 2);
}

// An FFS2 volume of LENGTH bytes (blocks of BLOCK) holding FILES (whose states are set for the
// volume's erase polarity).
inline Bytes Volume(size_t length, size_t block, const std::vector<Bytes> &files, bool erasePolarity = true) {
  Bytes volume(length, erasePolarity ? 0xFF : 0x00);
  std::fill(volume.begin(), volume.begin() + 0x48, 0);
  uint64_t fvLength = length;
  uint32_t signature = firmware_volume::kVolumeSignature, attributes = erasePolarity ? 0x0004FEFF : 0x0004F6FF;
  uint16_t headerLength = 0x48;
  uint32_t blocks[4] = {uint32_t(length / block), uint32_t(block), 0, 0};
  Put(volume, 16, firmware_volume::kFfs2FileSystem.bytes, 16);
  Put(volume, 32, &fvLength, 8);
  Put(volume, 40, &signature, 4);
  Put(volume, 44, &attributes, 4);
  Put(volume, 48, &headerLength, 2);
  volume[55] = 2;  // revision
  Put(volume, 56, blocks, sizeof blocks);
  ResealVolumeHeader(volume, 0);
  size_t at = headerLength;
  for (const Bytes &file : files) {
    at = (at + 7) / 8 * 8;
    if (file.size() > volume.size() - std::min(at, volume.size())) {
      std::fprintf(stderr, "synthetic::Volume: the files need more than the volume's 0x%zx bytes\n", length);
      std::abort();  // a mistake in the test's shape, not a case to test
    }
    std::copy(file.begin(), file.end(), volume.begin() + at);
    volume[at + 23] = erasePolarity ? 0xF8 : 0x07;
    at += file.size();
  }
  return volume;
}

inline constexpr size_t kLeadIn = 0x40;  // bytes before the outer volume
inline constexpr size_t kDxeVolumeLength = 0x400;
inline constexpr size_t kDxeBlock = 0x40;
inline const GuidBytes kDxeCoreName = Guid(0xD0);
inline const GuidBytes kOuterFileName = Guid(0x0F);
inline const Bytes kSectionAfterLzma = Section(firmware_volume::kSectionRaw, {1, 2, 3, 4, 5, 6, 7, 8, 9});

// The knobs of one synthetic image; the defaults make a sound one.
struct ImageShape {
  size_t outerLength = 0x2000;
  uint8_t outerFileAttributes = 0x00;
  std::vector<Bytes> dxeFiles = {File(kDxeCoreName, firmware_volume::kFileTypeDxeCore, 0x40,
                                      Sections({Section(firmware_volume::kSectionRaw, Bytes(0x100, 0x5A))}))};
  bool sectionAfterDxeVolume = false;  // a raw section follows the DXE volume's
  bool fileAfterOuterFile = false;     // a driver file follows the compressed section's file
  bool sectionAfterLzma = false;       // a raw section follows the LZMA section in its file
  bool dxeErasePolarity = true;
  std::function<void(Bytes &)> damageCompressed = nullptr;  // applied to the LZMA data
  std::vector<Bytes> peiFiles = {};    // when given, a volume of them precedes the DXE volume, as OVMF's PEIFV
  bool volumeAfterLzma = false;        // a volume-image section follows the LZMA section in its file
  bool damagedVolumeAfterDxe = false;  // a volume with a wrong header checksum follows the DXE volume
  size_t rawBeforeDxe = 0;  // at least this many bytes of raw sections (zeros) precede the DXE volume
  bool lzmaBeforeDxe = false;  // an LZMA section of its own (holding a raw one) precedes the DXE volume
};

inline const GuidBytes kPeiFileName = Guid(0x9E);
// A file for the PEI volume of a shape.
inline Bytes PeiFile() {
  return File(kPeiFileName, firmware_volume::kFileTypePeim, 0,
              Sections({Section(firmware_volume::kSectionRaw, Bytes(0x20, 0x11))}));
}
// The volume a shape's volumeAfterLzma puts after the LZMA section.
inline Bytes VolumeAfterLzma() { return Volume(0x100, 0x40, {}); }

// What the LZMA section of IMAGESHAPE decodes to.
inline Bytes DecodedStream(const ImageShape &shape) {
  std::vector<Bytes> sections = {
      Section(firmware_volume::kSectionRaw, Bytes(8, 0))};  // puts the volume at offset 16, as real images align it
  if (!shape.peiFiles.empty())  // 0x104 bytes: the DXE volume's section stays at 12 modulo 16
    sections.push_back(Section(firmware_volume::kSectionFirmwareVolumeImage, Volume(0x100, 0x40, shape.peiFiles)));
  // Each a multiple of 16 bytes, header included, and short enough for the 24-bit size field.
  for (size_t raw = 0; raw < shape.rawBeforeDxe;) {
    size_t size = std::min<size_t>(0xFFFF00, (shape.rawBeforeDxe - raw + 15) / 16 * 16);
    sections.push_back(Section(firmware_volume::kSectionRaw, Bytes(size - 4, 0)));
    raw += size;
  }
  if (shape.lzmaBeforeDxe) {
    std::string error;
    Bytes inner = *firmware_volume::LzmaEncode(Section(firmware_volume::kSectionRaw, Bytes(12, 0x77)), 1 << 16, error);
    sections.push_back(GuidDefinedSection(firmware_volume::kLzmaSectionGuid,
                                          firmware_volume::kGuidedSectionProcessingRequired, inner));
  }
  sections.push_back(Section(firmware_volume::kSectionFirmwareVolumeImage,
                             Volume(kDxeVolumeLength, kDxeBlock, shape.dxeFiles, shape.dxeErasePolarity)));
  if (shape.sectionAfterDxeVolume) sections.push_back(Section(firmware_volume::kSectionRaw, Bytes(12, 0x33)));
  if (shape.damagedVolumeAfterDxe) {
    Bytes damaged = Volume(0x100, 0x40, {});
    damaged[50] ^= 1;
    sections.push_back(Section(firmware_volume::kSectionFirmwareVolumeImage, damaged));
  }
  return Sections(sections);
}

inline Bytes Image(const ImageShape &shape = {}) {
  std::string error;
  Bytes compressed = *firmware_volume::LzmaEncode(DecodedStream(shape), 1 << 16, error);
  if (shape.damageCompressed) shape.damageCompressed(compressed);
  Bytes lzma = GuidDefinedSection(firmware_volume::kLzmaSectionGuid, firmware_volume::kGuidedSectionProcessingRequired,
                                  compressed);
  if (shape.sectionAfterLzma) lzma = Sections({lzma, kSectionAfterLzma});
  if (shape.volumeAfterLzma)  // its volume 16-byte aligned in the image, as its attributes ask
    lzma = Sections({lzma, Section(firmware_volume::kSectionRaw, Bytes((16 - ((lzma.size() + 3) / 4 * 4 + 8) % 16) % 16)),
                     Section(firmware_volume::kSectionFirmwareVolumeImage, VolumeAfterLzma())});
  Bytes outerFile =
      File(kOuterFileName, firmware_volume::kFileTypeFirmwareVolumeImage, shape.outerFileAttributes, lzma);
  Bytes image(kLeadIn, 0);
  std::vector<Bytes> outerFiles = {outerFile};
  if (shape.fileAfterOuterFile) outerFiles.push_back(DriverFile(0x77));
  Append(image, Volume(shape.outerLength, 8, outerFiles));
  return image;
}

// The test name of a table case: its `name`, every character but letters and digits made '_'.
struct CaseName {
  template <class Info>
  std::string operator()(const Info &info) const {
    std::string name = info.param.name;
    for (char &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
  }
};

}  // namespace synthetic
