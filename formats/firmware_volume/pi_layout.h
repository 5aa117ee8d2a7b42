// Byte layout of PI firmware volumes, firmware files and their sections, as the DXE core and
// every flash tool read them. Structures are read from and written to byte buffers with
// ReadAt and WriteAt (never by casting a pointer into a buffer), so they carry no alignment
// assumption.
#pragma once

#include <binary/read_at.h>
#include <uefi/dependency_expression.h>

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

// Volume attribute bits (EFI_FVB2_*).
inline constexpr uint32_t kVolumeReadDisabledCap = 0x00000001;
inline constexpr uint32_t kVolumeReadEnabledCap = 0x00000002;
inline constexpr uint32_t kVolumeReadStatus = 0x00000004;
inline constexpr uint32_t kVolumeWriteDisabledCap = 0x00000008;
inline constexpr uint32_t kVolumeWriteEnabledCap = 0x00000010;
inline constexpr uint32_t kVolumeWriteStatus = 0x00000020;
inline constexpr uint32_t kVolumeLockCap = 0x00000040;
inline constexpr uint32_t kVolumeLockStatus = 0x00000080;
inline constexpr uint32_t kVolumeStickyWrite = 0x00000200;
inline constexpr uint32_t kVolumeMemoryMapped = 0x00000400;
inline constexpr uint32_t kVolumeErasePolarity = 0x00000800;
inline constexpr uint32_t kVolumeReadLockCap = 0x00001000;
inline constexpr uint32_t kVolumeReadLockStatus = 0x00002000;
inline constexpr uint32_t kVolumeWriteLockCap = 0x00004000;
inline constexpr uint32_t kVolumeWriteLockStatus = 0x00008000;
inline constexpr uint32_t kVolumeAlignmentMask = 0x001F0000;  // the volume's alignment: 2 to this power
inline constexpr unsigned kVolumeAlignmentShift = 16;
inline constexpr uint32_t kVolumeAlignment16 = 0x00040000;

// What a volume in memory-mapped flash states: read and write enabled with their status, locks
// and their status, memory-mapped, sticky write, erase polarity 1, 16-byte alignment.
inline constexpr uint32_t kMemoryMappedVolumeAttributes =
    kVolumeReadDisabledCap | kVolumeReadEnabledCap | kVolumeReadStatus | kVolumeWriteDisabledCap |
    kVolumeWriteEnabledCap | kVolumeWriteStatus | kVolumeLockCap | kVolumeLockStatus | kVolumeStickyWrite |
    kVolumeMemoryMapped | kVolumeErasePolarity | kVolumeReadLockCap | kVolumeReadLockStatus | kVolumeWriteLockCap |
    kVolumeWriteLockStatus | kVolumeAlignment16;
static_assert(kMemoryMappedVolumeAttributes == 0x0004FEFF);
// The same volume with erase polarity 0.
inline constexpr uint32_t kMemoryMappedVolumeAttributesPolarity0 = kMemoryMappedVolumeAttributes & ~kVolumeErasePolarity;

// A 24-bit size field holding this value says the real size follows the header (the version-2
// headers of files and sections); a 24-bit size itself can only state less.
inline constexpr uint32_t kExtendedSizeMarker = 0xFFFFFF;
inline constexpr size_t kMaxSize24 = 0xFFFFFF;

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

// EFI_FFS_FILE_HEADER2: a file of FFS_ATTRIB_LARGE_FILE, its Size 0 and its size here.
struct FileHeader2 {
  FileHeader common;
  uint64_t ExtendedSize;
};

// EFI_COMMON_SECTION_HEADER2: Size holds kExtendedSizeMarker and the size follows.
struct SectionHeader2 {
  SectionHeader common;
  uint32_t ExtendedSize;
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
static_assert(sizeof(FileHeader2) == 32 && offsetof(FileHeader2, ExtendedSize) == sizeof(FileHeader));
static_assert(sizeof(SectionHeader2) == 8 && offsetof(SectionHeader2, ExtendedSize) == sizeof(SectionHeader));
static_assert(offsetof(VolumeHeader, FvLength) == 32 && offsetof(VolumeHeader, Signature) == 40 &&
              offsetof(VolumeHeader, Attributes) == 44 && offsetof(VolumeHeader, HeaderLength) == 48 &&
              offsetof(VolumeHeader, Checksum) == 50 && offsetof(VolumeHeader, ExtHeaderOffset) == 52 &&
              offsetof(VolumeHeader, Revision) == 55);
static_assert(offsetof(FileHeader, HeaderChecksum) == 16 && offsetof(FileHeader, FileChecksum) == 17 &&
              offsetof(FileHeader, Type) == 18 && offsetof(FileHeader, Attributes) == 19 &&
              offsetof(FileHeader, Size) == 20 && offsetof(FileHeader, State) == 23);
static_assert(offsetof(GuidDefinedSectionHeader, DataOffset) == 16 &&
              offsetof(GuidDefinedSectionHeader, Attributes) == 18);

inline constexpr size_t kFileHeader2Size = sizeof(FileHeader2);
inline constexpr size_t kSectionHeader2Size = sizeof(SectionHeader2);
inline constexpr size_t kFileAlignment = 8;        // files start 8-byte aligned in a volume
inline constexpr size_t kSectionAlignment = 4;     // sections start 4-byte aligned in a file

// File types (EFI_FV_FILETYPE_*).
enum FileType : uint8_t {
  kFileTypeAll = 0x00,
  kFileTypeRaw = 0x01,
  kFileTypeFreeform = 0x02,
  kFileTypeSecurityCore = 0x03,
  kFileTypePeiCore = 0x04,
  kFileTypeDxeCore = 0x05,
  kFileTypePeim = 0x06,
  kFileTypeDriver = 0x07,
  kFileTypeCombinedPeimDriver = 0x08,
  kFileTypeApplication = 0x09,
  kFileTypeMm = 0x0A,
  kFileTypeFirmwareVolumeImage = 0x0B,
  kFileTypeCombinedMmDxe = 0x0C,
  kFileTypeMmCore = 0x0D,
  kFileTypeMmStandalone = 0x0E,
  kFileTypeMmCoreStandalone = 0x0F,
  kFileTypePad = 0xF0,
};

// The EFI_FV_FILETYPE_ name of TYPE without its prefix ("DRIVER"); OEM, DEBUG and FFS-reserved
// ranges by their range; "" for an unassigned type.
const char *FileTypeName(uint8_t type);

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
  kSectionDisposable = 0x03,
  kSectionPe32 = 0x10,
  kSectionPic = 0x11,
  kSectionTe = 0x12,
  kSectionDxeDepex = 0x13,
  kSectionVersion = 0x14,
  kSectionUserInterface = 0x15,
  kSectionCompatibility16 = 0x16,
  kSectionFirmwareVolumeImage = 0x17,
  kSectionFreeformSubtypeGuid = 0x18,
  kSectionRaw = 0x19,
  kSectionPeiDepex = 0x1B,
  kSectionMmDepex = 0x1C,
};

// The EFI_SECTION_ name of TYPE without its prefix ("PE32"); "" for an unassigned type.
const char *SectionTypeName(uint8_t type);

// GUID-defined section attributes.
inline constexpr uint16_t kGuidedSectionProcessingRequired = 0x01;
inline constexpr uint16_t kGuidedSectionAuthStatusValid = 0x02;

// Opcodes of a DXE dependency expression (the data of a DXE_DEPEX section), a postfix program
// ending with END: the firmware's own table, under the names this library uses.
enum DependencyOpcode : uint8_t {
  kDepexBefore = EFI_DEP_BEFORE,
  kDepexAfter = EFI_DEP_AFTER,
  kDepexPush = EFI_DEP_PUSH,
  kDepexAnd = EFI_DEP_AND,
  kDepexOr = EFI_DEP_OR,
  kDepexNot = EFI_DEP_NOT,
  kDepexTrue = EFI_DEP_TRUE,
  kDepexFalse = EFI_DEP_FALSE,
  kDepexEnd = EFI_DEP_END,
  kDepexSor = EFI_DEP_SOR,
};
inline constexpr size_t kDepexGuidSize = EFI_DEP_GUID_SIZE;
static_assert(kDepexGuidSize == sizeof(GuidBytes));

inline uint32_t Read24(const uint8_t size[3]) { return size[0] | (size[1] << 8) | (uint32_t(size[2]) << 16); }
inline void Write24(uint8_t size[3], uint32_t value) {
  size[0] = uint8_t(value);
  size[1] = uint8_t(value >> 8);
  size[2] = uint8_t(value >> 16);
}

// The one checked read of a structure, and its write (binary/read_at.h).
using binary::ReadAt;
using binary::WriteAt;

// Header sizes and size fields, read and written in one place. A file states its size in its
// 24-bit Size or, with FFS_ATTRIB_LARGE_FILE, in ExtendedSize; a section in its 24-bit Size or,
// when that holds kExtendedSizeMarker, in ExtendedSize.

// The header size a file of SIZE bytes needs: 24, or 32 past what 24 bits state.
inline constexpr size_t FileHeaderSizeFor(uint64_t size) {
  return size > kMaxSize24 ? kFileHeader2Size : sizeof(FileHeader);
}
// Writes SIZE into the header at the start of FILE: the 24-bit field for a file of the 24-byte
// header, ExtendedSize (with Size 0) for one of FFS_ATTRIB_LARGE_FILE. False when the header
// cannot state it.
inline bool WriteFileSize(std::span<uint8_t> file, uint64_t size) {
  if (file[offsetof(FileHeader, Attributes)] & kFileAttribLargeFile) {
    Write24(file.data() + offsetof(FileHeader, Size), 0);
    WriteAt<uint64_t>(file, offsetof(FileHeader2, ExtendedSize), size);
    return true;
  }
  if (size > kMaxSize24) return false;
  Write24(file.data() + offsetof(FileHeader, Size), uint32_t(size));
  return true;
}
// Writes SIZE into the section header at the start of SECTION, whose header is HEADERSIZE bytes
// (4 or 8). False when that header cannot state it (the 4-byte header states less than the
// marker).
inline bool WriteSectionSize(std::span<uint8_t> section, size_t headerSize, uint64_t size) {
  if (headerSize == sizeof(SectionHeader)) {
    if (size >= kExtendedSizeMarker) return false;
    Write24(section.data(), uint32_t(size));
    return true;
  }
  if (size > UINT32_MAX) return false;
  Write24(section.data(), kExtendedSizeMarker);
  WriteAt<uint32_t>(section, offsetof(SectionHeader2, ExtendedSize), uint32_t(size));
  return true;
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
