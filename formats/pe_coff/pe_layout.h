// Byte layout of PE32+ images and COFF objects, as UEFI firmware loads the one and linkers write
// the other, and of the TE images of firmware volumes. Read with binary::ReadAt; every
// structure's size and the offsets other code relies on are asserted.
#pragma once

#include <binary/read_at.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pe_coff {

using binary::ReadAt;

inline constexpr uint16_t kDosSignature = 0x5A4D;      // "MZ"
inline constexpr uint32_t kPeSignature = 0x00004550;   // "PE\0\0"
inline constexpr uint16_t kTeSignature = 0x5A56;       // "VZ"
inline constexpr uint16_t kPe32PlusMagic = 0x020B;

// The processor an image or object is for (IMAGE_FILE_MACHINE_*): the one list of them.
inline constexpr uint16_t kMachineIa32 = 0x014C;
inline constexpr uint16_t kMachineArm = 0x01C2;  // Thumb-2, as UEFI's ARM images state it
inline constexpr uint16_t kMachineEbc = 0x0EBC;  // EFI byte code: runs on every processor
inline constexpr uint16_t kMachineRiscV64 = 0x5064;
inline constexpr uint16_t kMachineLoongArch64 = 0x6264;
inline constexpr uint16_t kMachineX64 = 0x8664;
inline constexpr uint16_t kMachineAarch64 = 0xAA64;

// "X64", "AARCH64", "IA32", "ARM", "RISCV64", "LOONGARCH64", "EBC": the architecture names of
// firmware builds; "machine 0x1234" for any other.
std::string MachineName(uint16_t machine);

// File header characteristics (IMAGE_FILE_*).
inline constexpr uint16_t kFileRelocsStripped = 0x0001;
inline constexpr uint16_t kFileExecutableImage = 0x0002;
inline constexpr uint16_t kFileLargeAddressAware = 0x0020;
inline constexpr uint16_t kFileDll = 0x2000;

// Subsystems of UEFI images (IMAGE_SUBSYSTEM_EFI_*).
inline constexpr uint16_t kSubsystemEfiApplication = 10;
inline constexpr uint16_t kSubsystemEfiBootServiceDriver = 11;
inline constexpr uint16_t kSubsystemEfiRuntimeDriver = 12;
inline constexpr uint16_t kSubsystemEfiRom = 13;

// DLL characteristics (IMAGE_DLLCHARACTERISTICS_*).
inline constexpr uint16_t kDllHighEntropyVa = 0x0020;
inline constexpr uint16_t kDllDynamicBase = 0x0040;
inline constexpr uint16_t kDllForceIntegrity = 0x0080;
inline constexpr uint16_t kDllNxCompat = 0x0100;
inline constexpr uint16_t kDllNoSeh = 0x0400;
inline constexpr uint16_t kDllGuardCf = 0x4000;

// Section characteristics (IMAGE_SCN_*).
inline constexpr uint32_t kSectionCode = 0x00000020;
inline constexpr uint32_t kSectionInitializedData = 0x00000040;
inline constexpr uint32_t kSectionUninitializedData = 0x00000080;
inline constexpr uint32_t kSectionDiscardable = 0x02000000;
inline constexpr uint32_t kSectionExecute = 0x20000000;
inline constexpr uint32_t kSectionRead = 0x40000000;
inline constexpr uint32_t kSectionWrite = 0x80000000;

// Data directory indexes (IMAGE_DIRECTORY_ENTRY_*).
inline constexpr size_t kExportDirectory = 0;
inline constexpr size_t kImportDirectory = 1;
inline constexpr size_t kBaseRelocationDirectory = 5;
inline constexpr size_t kDebugDirectory = 6;

// Base relocation types (IMAGE_REL_BASED_*).
inline constexpr uint16_t kRelocationAbsolute = 0;  // padding: relocates nothing
inline constexpr uint16_t kRelocationHigh = 1;      // the high 16 bits of a 32-bit address
inline constexpr uint16_t kRelocationLow = 2;       // the low 16 bits of a 32-bit address
inline constexpr uint16_t kRelocationHighLow = 3;
inline constexpr uint16_t kRelocationHighAdjust = 4;  // the high 16 bits, with the low ones in the next entry
inline constexpr uint16_t kRelocationDir64 = 10;

#pragma pack(push, 1)
// The DOS header, of which only the signature and the PE header's offset matter.
struct DosHeader {
  uint16_t e_magic;  // kDosSignature
  uint8_t unused[0x3A];
  uint32_t e_lfanew;  // where kPeSignature and the file header are
};

// IMAGE_FILE_HEADER: after the PE signature in an image, at the start of a COFF object.
struct FileHeader {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;  // 0 in an object
  uint16_t Characteristics;
};

struct DataDirectory {
  uint32_t VirtualAddress;
  uint32_t Size;
};

// IMAGE_OPTIONAL_HEADER64 up to its data directories, which follow (NumberOfRvaAndSizes of them).
struct OptionalHeader64 {
  uint16_t Magic;  // kPe32PlusMagic
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint64_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;           // kSubsystemEfi*
  uint16_t DllCharacteristics;  // kDll*
  uint64_t SizeOfStackReserve;
  uint64_t SizeOfStackCommit;
  uint64_t SizeOfHeapReserve;
  uint64_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
};

// IMAGE_SECTION_HEADER.
struct SectionHeader {
  char Name[8];  // NUL-padded; in an object a longer name is "/<offset>" into the string table
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;  // kSection*
};

// EFI_TE_IMAGE_HEADER: the stripped header of images in firmware volumes' TE sections.
struct TeHeader {
  uint16_t Signature;  // kTeSignature
  uint16_t Machine;
  uint8_t NumberOfSections;
  uint8_t Subsystem;
  uint16_t StrippedSize;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint64_t ImageBase;
  DataDirectory DataDirectories[2];  // base relocations, debug
};

// The header of a block of base relocations; 16-bit entries (type << 12 | page offset) follow.
struct BaseRelocationBlock {
  uint32_t PageRva;
  uint32_t BlockSize;  // header included
};
#pragma pack(pop)

static_assert(sizeof(DosHeader) == 0x40 && offsetof(DosHeader, e_lfanew) == 0x3C);
static_assert(sizeof(FileHeader) == 20 && offsetof(FileHeader, NumberOfSections) == 2 &&
              offsetof(FileHeader, SizeOfOptionalHeader) == 16 && offsetof(FileHeader, Characteristics) == 18);
static_assert(sizeof(DataDirectory) == 8);
static_assert(sizeof(OptionalHeader64) == 112 && offsetof(OptionalHeader64, AddressOfEntryPoint) == 16 &&
              offsetof(OptionalHeader64, ImageBase) == 24 && offsetof(OptionalHeader64, SectionAlignment) == 32 &&
              offsetof(OptionalHeader64, FileAlignment) == 36 && offsetof(OptionalHeader64, SizeOfImage) == 56 &&
              offsetof(OptionalHeader64, SizeOfHeaders) == 60 && offsetof(OptionalHeader64, Subsystem) == 68 &&
              offsetof(OptionalHeader64, DllCharacteristics) == 70 &&
              offsetof(OptionalHeader64, NumberOfRvaAndSizes) == 108);
static_assert(sizeof(SectionHeader) == 40 && offsetof(SectionHeader, VirtualSize) == 8 &&
              offsetof(SectionHeader, VirtualAddress) == 12 && offsetof(SectionHeader, SizeOfRawData) == 16 &&
              offsetof(SectionHeader, PointerToRawData) == 20 && offsetof(SectionHeader, Characteristics) == 36);
static_assert(sizeof(TeHeader) == 40 && offsetof(TeHeader, Machine) == 2 && offsetof(TeHeader, ImageBase) == 16 &&
              offsetof(TeHeader, DataDirectories) == 24);
static_assert(sizeof(BaseRelocationBlock) == 8);

// The name of SECTION, without its NUL padding.
std::string SectionName(const SectionHeader &section);
// How far SECTION reaches once loaded: its VirtualSize, or its raw size when that is 0.
inline uint32_t SectionExtent(const SectionHeader &section) {
  return section.VirtualSize != 0 ? section.VirtualSize : section.SizeOfRawData;
}

}  // namespace pe_coff
