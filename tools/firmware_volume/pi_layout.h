// Byte layout of PI firmware volumes, firmware files and their sections, as the DXE core and
// every flash tool read them. Structures are read from and written to byte buffers with memcpy
// (never by casting a pointer into a buffer), so they carry no alignment assumption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace firmware_volume {

// A GUID in its memory order (Data1, Data2, Data3 little-endian, then Data4 as written).
struct GuidBytes {
  uint8_t bytes[16];
  friend bool operator==(const GuidBytes &, const GuidBytes &) = default;
};

// File-system GUIDs of a volume's header.
inline constexpr GuidBytes kFfs2FileSystem = {{0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F, 0x99, 0x35,
                                               0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};  // 8C8CE578-8A3D-4F1C-9935-896185C32DD3
inline constexpr GuidBytes kFfs3FileSystem = {{0x7A, 0xC0, 0x73, 0x54, 0xCB, 0x3D, 0xCA, 0x4D, 0xBD, 0x6F,
                                               0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};  // 5473C07A-3DCB-4DCA-BD6F-1E9689E7349A
// The LZMA GUID-defined section of firmware builds: EE4E5898-3914-4259-9D6E-DC7BD79403CF.
inline constexpr GuidBytes kLzmaSectionGuid = {{0x98, 0x58, 0x4E, 0xEE, 0x14, 0x39, 0x59, 0x42, 0x9D, 0x6E,
                                                0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};

inline constexpr uint32_t kVolumeSignature = 0x4856465F;  // "_FVH"
inline constexpr uint32_t kVolumeErasePolarity = 0x00000800;  // EFI_FVB2_ERASE_POLARITY

#pragma pack(push, 1)
struct VolumeBlockMapEntry {
  uint32_t NumBlocks;
  uint32_t Length;
};

// EFI_FIRMWARE_VOLUME_HEADER up to its block map, which follows (entries, then {0, 0}).
struct VolumeHeader {
  uint8_t ZeroVector[16];
  GuidBytes FileSystemGuid;
  uint64_t FvLength;
  uint32_t Signature;
  uint32_t Attributes;
  uint16_t HeaderLength;  // up to and including the block map's terminator
  uint16_t Checksum;      // the 16-bit words of the header sum to 0
  uint16_t ExtHeaderOffset;  // 0: no extension header
  uint8_t Reserved;
  uint8_t Revision;  // 2
};

// EFI_FIRMWARE_VOLUME_EXT_HEADER.
struct VolumeExtHeader {
  GuidBytes FvName;
  uint32_t ExtHeaderSize;
};

// EFI_FFS_FILE_HEADER; EFI_FFS_FILE_HEADER2 adds a 64-bit ExtendedSize when
// FFS_ATTRIB_LARGE_FILE is set (and Size holds 0).
struct FileHeader {
  GuidBytes Name;
  uint8_t HeaderChecksum;  // IntegrityCheck.Checksum.Header
  uint8_t FileChecksum;    // IntegrityCheck.Checksum.File
  uint8_t Type;
  uint8_t Attributes;
  uint8_t Size[3];  // the whole file, header included
  uint8_t State;
};

// EFI_COMMON_SECTION_HEADER; a Size of 0xFFFFFF means EFI_COMMON_SECTION_HEADER2, whose 32-bit
// ExtendedSize follows.
struct SectionHeader {
  uint8_t Size[3];  // the whole section, header included
  uint8_t Type;
};

// What follows the common header of an EFI_SECTION_GUID_DEFINED section.
struct GuidDefinedSectionHeader {
  GuidBytes SectionDefinitionGuid;
  uint16_t DataOffset;  // from the start of the section
  uint16_t Attributes;
};
#pragma pack(pop)

static_assert(sizeof(VolumeHeader) == 0x38);
static_assert(sizeof(VolumeExtHeader) == 20);
static_assert(sizeof(FileHeader) == 24);
static_assert(sizeof(SectionHeader) == 4);
static_assert(sizeof(GuidDefinedSectionHeader) == 20);

inline constexpr size_t kFileHeader2Size = 32;     // FileHeader + UINT64 ExtendedSize
inline constexpr size_t kSectionHeader2Size = 8;   // SectionHeader + UINT32 ExtendedSize
inline constexpr size_t kFileAlignment = 8;        // files start 8-byte aligned in a volume
inline constexpr size_t kSectionAlignment = 4;     // sections start 4-byte aligned in a file

// File types (EFI_FV_FILETYPE_*).
enum FileType : uint8_t {
  kFileTypeRaw = 0x01,
  kFileTypeFreeform = 0x02,
  kFileTypeSecurityCore = 0x03,
  kFileTypePeiCore = 0x04,
  kFileTypeDxeCore = 0x05,
  kFileTypePeim = 0x06,
  kFileTypeDriver = 0x07,
  kFileTypeApplication = 0x09,
  kFileTypeFirmwareVolumeImage = 0x0B,
  kFileTypePad = 0xF0,
};

// File attributes (FFS_ATTRIB_*).
inline constexpr uint8_t kFileAttribLargeFile = 0x01;
inline constexpr uint8_t kFileAttribChecksum = 0x40;
inline constexpr uint8_t kFileAttribDataAlignment = 0x38;   // the file data's alignment, 1 to 64 KiB
inline constexpr uint8_t kFileAttribDataAlignment2 = 0x02;  // FFS3: 128 KiB to 16 MiB
// Data checksum of a file without FFS_ATTRIB_CHECKSUM.
inline constexpr uint8_t kFixedFileChecksum = 0xAA;

// File state bits (EFI_FILE_*), as written for erase polarity 0; a volume with erase polarity 1
// stores their complement.
inline constexpr uint8_t kFileHeaderConstruction = 0x01;
inline constexpr uint8_t kFileHeaderValid = 0x02;
inline constexpr uint8_t kFileDataValid = 0x04;
inline constexpr uint8_t kFileDeleted = 0x10;

// Section types (EFI_SECTION_*).
enum SectionType : uint8_t {
  kSectionCompression = 0x01,
  kSectionGuidDefined = 0x02,
  kSectionPe32 = 0x10,
  kSectionTe = 0x12,
  kSectionDxeDepex = 0x13,
  kSectionVersion = 0x14,
  kSectionUserInterface = 0x15,
  kSectionFirmwareVolumeImage = 0x17,
  kSectionFreeformSubtypeGuid = 0x18,
  kSectionRaw = 0x19,
};

// GUID-defined section attributes.
inline constexpr uint16_t kGuidedSectionProcessingRequired = 0x01;
inline constexpr uint16_t kGuidedSectionAuthStatusValid = 0x02;

// Opcodes of a DXE dependency expression (the data of a DXE_DEPEX section), a postfix program
// ending with END. PUSH, BEFORE and AFTER are followed by a 16-byte GUID.
enum DependencyOpcode : uint8_t {
  kDepexBefore = 0x00,
  kDepexAfter = 0x01,
  kDepexPush = 0x02,
  kDepexAnd = 0x03,
  kDepexOr = 0x04,
  kDepexNot = 0x05,
  kDepexTrue = 0x06,
  kDepexFalse = 0x07,
  kDepexEnd = 0x08,
  kDepexSor = 0x09,
};

inline uint32_t Read24(const uint8_t size[3]) { return size[0] | (size[1] << 8) | (uint32_t(size[2]) << 16); }
inline void Write24(uint8_t size[3], uint32_t value) {
  size[0] = uint8_t(value);
  size[1] = uint8_t(value >> 8);
  size[2] = uint8_t(value >> 16);
}

// 8-bit sum of BYTES (a file header's and data's checksums make it 0).
inline uint8_t Sum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = uint8_t(sum + b);
  return sum;
}

// 16-bit sum of the little-endian words of BYTES (a volume header's checksum makes it 0).
inline uint16_t Sum16(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum = uint16_t(sum + (bytes[i] | (bytes[i + 1] << 8)));
  return sum;
}

inline constexpr size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace firmware_volume
