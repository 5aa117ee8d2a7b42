// The PE32+ loader against images a bad folder could hold: each refused with what is wrong,
// and a boot that goes on without that driver.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "loader/pe_image.h"
#include "patched_image.h"
#include "scenario.h"

namespace boardsim::testing {
namespace {

// Reads the image anew on each call and returns its bytes by value, so a test can spoil them
// without touching the build's folder.
std::vector<uint8_t> ShippedImage(ImageKind kind, const std::string &driver) {
  return ReadFileBytes(std::filesystem::path(ShippedImageFolder(kind)) / (driver + ".efi"));
}

// Callers name T explicitly because it sets how many bytes are overwritten; a deduced int would
// spill over a 16-bit field into its neighbour. memcpy copes with header fields at offsets not
// aligned for T. OFFSET + sizeof(T) must lie within BYTES, which neither this nor Get checks.
template <typename T> void Put(std::vector<uint8_t> &bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}
template <typename T> T Get(const std::vector<uint8_t> &bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}
using pe_coff::OptionalHeader64;
using pe_coff::SectionHeader;

// e_lfanew holds the file offset of the four-byte PE signature, and the file header follows it:
// with e_lfanew at 0x80 the result is 0x84. The other offset helpers build on this one, so they
// need an image whose e_lfanew is still intact.
size_t FileHeader(const std::vector<uint8_t> &bytes) {
  return Get<uint32_t>(bytes, offsetof(pe_coff::DosHeader, e_lfanew)) + sizeof(uint32_t);
}
size_t OptionalHeader(const std::vector<uint8_t> &bytes) { return FileHeader(bytes) + sizeof(pe_coff::FileHeader); }
size_t FirstSection(const std::vector<uint8_t> &bytes) {
  // The section table starts where the optional header ends by its recorded size, which also
  // covers the data directories; sizeof(OptionalHeader64) would stop short of them.
  size_t sizeField = FileHeader(bytes) + offsetof(pe_coff::FileHeader, SizeOfOptionalHeader);
  return OptionalHeader(bytes) + Get<uint16_t>(bytes, sizeField);
}
// File offset of the directory entry for base relocations. The entry begins with the table's RVA,
// so a 32-bit Get or Put at this offset reads or changes where the relocations are said to lie.
size_t RelocationDirectory(const std::vector<uint8_t> &bytes) {
  size_t directories = OptionalHeader(bytes) + sizeof(OptionalHeader64);
  return directories + pe_coff::kBaseRelocationDirectory * sizeof(pe_coff::DataDirectory);
}

// Where the loaded image's byte at RVA lies in the file.
size_t FileOffsetOf(const std::vector<uint8_t> &bytes, uint32_t rva) {
  size_t count = Get<uint16_t>(bytes, FileHeader(bytes) + offsetof(pe_coff::FileHeader, NumberOfSections));
  for (size_t i = 0; i < count; i++) {
    size_t at = FirstSection(bytes) + i * sizeof(SectionHeader);
    uint32_t begin = Get<uint32_t>(bytes, at + offsetof(SectionHeader, VirtualAddress));
    uint32_t size = Get<uint32_t>(bytes, at + offsetof(SectionHeader, SizeOfRawData));
    // Comparing rva - begin with the size avoids the overflow that begin + size could have. For a
    // section at RVA 0x1000 with 0x200 raw bytes at file offset 0x400, RVA 0x1010 gives 0x410. An
    // RVA past the raw data has no byte in the file and so matches no section.
    if (rva >= begin && rva - begin < size) return Get<uint32_t>(bytes, at + offsetof(SectionHeader, PointerToRawData)) + (rva - begin);
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller carries on with
  // offset 0.
  ADD_FAILURE() << "no section holds " << rva;
  return 0;
}

// One way to spoil a good image: WHAT labels the case in a failure, SPOIL edits the bytes in
// place, and ERROR is a part of the message the loader must give, not the whole of it.
struct BadImage {
  const char *what;
  std::function<void(std::vector<uint8_t> &)> spoil;
  const char *error;
};

const BadImage kBadImages[] = {
    {"no MZ header", [](auto &b) { b[0] = 'X'; }, "not a PE image: no MZ header"},
    {"a PE header past the end",
     [](auto &b) { Put<uint32_t>(b, offsetof(pe_coff::DosHeader, e_lfanew), uint32_t(b.size())); }, "no PE signature"},
    {"a PE32 (32-bit) image",
     [](auto &b) { Put<uint16_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, Magic), 0x10B); },
     "not a PE32+ image"},
    {"truncated inside its sections", [](auto &b) { b.resize(b.size() / 2); }, "reaches past the end of the file"},
    {"truncated inside its headers", [](auto &b) { b.resize(FirstSection(b) + 20); }, "reach past the file"},
    {"a section whose data lies past the file",
     [](auto &b) { Put<uint32_t>(b, FirstSection(b) + offsetof(SectionHeader, PointerToRawData), 0x7FFFFFF0); },
     "reaches past the end of the file"},
    {"a section outside the image",
     [](auto &b) { Put<uint32_t>(b, FirstSection(b) + offsetof(SectionHeader, VirtualAddress), 0x7FFFFFF0); },
     "lies outside the image"},
    {"an entry point outside the image",
     [](auto &b) { Put<uint32_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, AddressOfEntryPoint), 0x00FFFFF0); },
     "entry point 0xfffff0 is not inside a code section"},
    {"relocations outside the image", [](auto &b) { Put<uint32_t>(b, RelocationDirectory(b), 0x7FFFFFF0); },
     "relocations"},
    {"an image size no driver has",
     [](auto &b) { Put<uint32_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, SizeOfImage), 0x40000000); },
     "image size"},
    // The DXE core loads boot-service and runtime drivers and applications, nothing else.
    {"a Windows console program",
     [](auto &b) { Put<uint16_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, Subsystem), 3); },
     "subsystem 3 (a Windows console program) is no UEFI driver or application"},
    {"an option ROM",
     [](auto &b) {
       Put<uint16_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, Subsystem), pe_coff::kSubsystemEfiRom);
     },
     "subsystem 13 (an EFI option ROM)"},
    // The first relocation made of a kind (7) the firmware's loader does not apply.
    {"a relocation the loader does not apply",
     [](auto &b) {
       // The directory gives an RVA, which must be turned into a file offset before the bytes can
       // be edited. Skipping the block's header leads to its first 16-bit entry.
       size_t entry = FileOffsetOf(b, Get<uint32_t>(b, RelocationDirectory(b))) + sizeof(pe_coff::BaseRelocationBlock);
       // An entry keeps its type in the top four bits and the offset within the page in the lower
       // twelve. Only the type changes: 0xA010 becomes 0x7010.
       Put<uint16_t>(b, entry, uint16_t(0x7000 | (Get<uint16_t>(b, entry) & 0x0FFF)));
     },
     "relocation type 7"},
};

TEST(PeImage, RefusesWhatNoFirmwareWouldLoad) {
  std::vector<uint8_t> good = ShippedImage(ImageKind::kX64, "PinDirectionDxe");
  std::string error;
  // The untouched image must load first; otherwise a refusal below could have a cause other than
  // the spoiled field.
  ASSERT_TRUE(ReadPeImage(good, pe_coff::kMachineX64, error).has_value()) << error;
  for (const BadImage &c : kBadImages) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so the damage of one never reaches the next.
    std::vector<uint8_t> bad = good;
    c.spoil(bad);
    // Without this, the text left by an earlier case could satisfy the search below.
    error.clear();
    EXPECT_FALSE(ReadPeImage(bad, pe_coff::kMachineX64, error).has_value());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(PeImage, RefusesAnImageOfTheOtherArchitecture) {
  std::string error;
  EXPECT_FALSE(ReadPeImage(ShippedImage(ImageKind::kAarch64, "PinDirectionDxe"), pe_coff::kMachineX64, error));
  EXPECT_EQ(error, "an image for AARCH64, not X64");
  EXPECT_FALSE(ReadPeImage(ShippedImage(ImageKind::kX64, "PinDirectionDxe"), pe_coff::kMachineAarch64, error));
  EXPECT_EQ(error, "an image for X64, not AARCH64");
}

TEST(PeImage, RelocatesEveryShippedImageForWhereItRuns) {
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    for (std::string_view name : kDriverImageNames) {
      std::vector<uint8_t> file = ShippedImage(kind, std::string(name));
      std::string error;
      auto layout = ReadPeImage(file, kind == ImageKind::kX64 ? pe_coff::kMachineX64 : pe_coff::kMachineAarch64, error);
      ASSERT_TRUE(layout.has_value()) << name << ": " << error;
      EXPECT_GT(layout->relocationsSize, 0u) << name;
      // Placed at two addresses, the images differ by the distance exactly where relocated.
      std::vector<uint8_t> low(layout->sizeOfImage), high(layout->sizeOfImage);
      PlacePeImage(file, *layout, low.data(), 0x100000);
      // The two bases share their low 32 bits and differ by 0x7000000000, so a relocation that
      // changed only the lower half of a pointer would leave both copies equal and go uncounted.
      PlacePeImage(file, *layout, high.data(), 0x7000100000);
      size_t moved = 0;
      // Walking in steps of eight expects relocated pointers to be 8-byte aligned within the
      // image; one that straddled two words would show a different distance and fail the check.
      for (size_t i = 0; i + 8 <= low.size(); i += 8) {
        uint64_t a = Get<uint64_t>(low, i), b = Get<uint64_t>(high, i);
        if (a != b) {
          EXPECT_EQ(b - a, 0x7000000000u) << name << " at " << i;
          moved++;
        }
      }
      // The loop alone would also pass if no relocation were applied, since the two copies would
      // then be equal.
      EXPECT_GT(moved, 0u) << name;
    }
  }
}

TEST(PeImage, ABadImageIsALoadFaultAndTheBootGoesOn) {
  // The empty code replaces no instructions; the call serves only to get a private copy of the
  // images.
  std::filesystem::path folder = FolderWithPatchedEntry(ImageKind::kX64, "PinDirectionDxe", {});
  std::vector<uint8_t> spoiled = ReadFileBytes(folder / "PinDirectionDxe.efi");
  spoiled.resize(spoiled.size() / 2);
  WriteFileBytes(folder / "PinDirectionDxe.efi", spoiled);
  BootReport report;
  {
    // The inner scope ends the cache's life before its folder is deleted; the report is declared
    // outside so that it outlives the cache.
    ImageCache cache(folder.string(), ImageKind::kX64);
    report = RunBoard(Board("[boot]\norder = [\"PinDirectionDxe\", \"AddressWidthCheckDxe\"]\n"), cache);
  }
  // Comes before the assertions because a failing ASSERT_EQ returns from the test at once and
  // would leave the folder behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(report.faults.size(), 1u);
  EXPECT_EQ(report.faults[0].kind, "load");
  EXPECT_NE(report.faults[0].detail.find("PinDirectionDxe.efi: section"), std::string::npos) << report.faults[0].detail;
  EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_LOAD_ERROR);
  EXPECT_EQ(Driver(report, "AddressWidthCheckDxe").status, EFI_SUCCESS);
}

// An image that cannot run where the loader places it, since its relocations are gone, is a
// load fault that names it, as the DXE core refuses it; the boot goes on without it.
TEST(PeImage, AnImageWithoutItsRelocationsIsALoadFaultOfIt) {
  const char *kBoard = "[boot]\norder = [\"PinDirectionDxe\", \"AddressWidthCheckDxe\"]\n";
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> spoil;
  } cases[] = {
      {"relocations stripped",
       [](auto &b) {
         size_t at = FileHeader(b) + offsetof(pe_coff::FileHeader, Characteristics);
         // The flag is OR-ed in so that the other characteristics stay as they were.
         Put<uint16_t>(b, at, uint16_t(Get<uint16_t>(b, at) | pe_coff::kFileRelocsStripped));
       }},
      {"no relocation directory",
       [](auto &b) {
         // The field counts the directories from index 0, so a count equal to the relocation
         // directory's own index keeps those before it and leaves that one out, though its bytes
         // remain in the file.
         Put<uint32_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, NumberOfRvaAndSizes),
                       uint32_t(pe_coff::kBaseRelocationDirectory));
       }},
  };
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on " + ImageKindName(kind));
      // Declared before the cache and so destroyed after it, which keeps the folder in place for
      // as long as the cache exists.
      PatchedImages images(kind);
      images.PatchFile("PinDirectionDxe", c.spoil);
      ImageCache cache(images.folder().string(), kind);
      BootReport report = RunBoard(Board(kBoard), cache);
      // An ASSERT rather than an EXPECT, since the lines below index the first fault.
      ASSERT_EQ(report.faults.size(), 1u);
      EXPECT_EQ(report.faults[0].kind, "load");
      EXPECT_EQ(report.faults[0].image, "PinDirectionDxe");
      EXPECT_NE(report.faults[0].detail.find("its relocations are stripped"), std::string::npos) << report.faults[0].detail;
      EXPECT_EQ(Driver(report, "PinDirectionDxe").status, EFI_LOAD_ERROR);
      EXPECT_EQ(Driver(report, "AddressWidthCheckDxe").status, EFI_SUCCESS);
    }
  }
}

// An application is started and unloaded when its entry point returns: what it left waiting
// for ReadyToBoot is then due in an image that is gone, and reported so.
TEST(PeImage, AnApplicationIsUnloadedWhenItsEntryPointReturns) {
  for (ImageKind kind : {ImageKind::kAarch64, ImageKind::kX64}) {
    SCOPED_TRACE(ImageKindName(kind));
    PatchedImages images(kind);
    // Only the subsystem field changes. The code is still that of the driver, which leaves its
    // event open on return as a resident driver may.
    images.PatchFile("AddressWidthCheckDxe", [](auto &b) {
      Put<uint16_t>(b, OptionalHeader(b) + offsetof(OptionalHeader64, Subsystem), pe_coff::kSubsystemEfiApplication);
    });
    ImageCache cache(images.folder().string(), kind);
    BootReport report =
        RunBoard(Board("[platform]\naddress_width_40bit = true\n[boot]\norder = [\"AddressWidthCheckDxe\"]\n"), cache);
    EXPECT_EQ(Driver(report, "AddressWidthCheckDxe").status, EFI_SUCCESS);
    // A success status would keep a driver in memory; the application is gone despite it.
    EXPECT_FALSE(Driver(report, "AddressWidthCheckDxe").resident);
    // Comparing the whole list also fixes the order, the open event at unload before the
    // notification that falls due later, and lets no further fault pass.
    EXPECT_EQ(FaultTexts(report),
              (std::vector<std::string>{"event-left-behind: an event whose notify function lies in AddressWidthCheckDxe "
                                        "is still open after the image left memory",
                                        "call-into-unloaded-image: an event notification of AddressWidthCheckDxe was "
                                        "due after the image was unloaded; not called"}));
  }
}

}  // namespace
}  // namespace boardsim::testing
