// GetFirstGuidHob over well-formed and damaged HOB lists: a damaged list ends the search,
// never a read outside the list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <uefi/hob.h>
#include <uefi/system_table.h>
#include <uefi_kit/hob_lib.h>

namespace {

constexpr EFI_GUID kWanted = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr EFI_GUID kOther = {0x55555555, 0x6666, 0x7777, {8, 8, 8, 8, 8, 8, 8, 8}};

// Keeping the claimed length apart from the real size is what makes damaged lists possible: {type,
// 0x1000, name, 32} claims 4096 bytes while the next HOB starts 32 bytes on.
struct HobDescription {
  uint16_t type;
  uint16_t length;  // as written in the header
  EFI_GUID name;    // GUID HOBs only
  size_t bytes;     // bytes the HOB really takes in the list
};

// Lays out a hand-off HOB (when asked), the HOBs and the end-of-list HOB, and installs the list.
class HobListBuilder {
 public:
  HobListBuilder(std::vector<HobDescription> hobs, bool handoff) {
    size_t size = (handoff ? sizeof(EFI_HOB_HANDOFF_INFO_TABLE) : 0) + sizeof(EFI_HOB_GENERIC_HEADER);
    for (const HobDescription &hob : hobs) size += hob.bytes;
    // Whole 64-bit words give the list 8-byte alignment, and the size is rounded up to fit. HOBs
    // of 32, 48, 40 and 32 bytes plus the 8-byte end marker make 160 bytes, or 20 words.
    words_.assign((size + 7) / 8, 0);
    auto *at = reinterpret_cast<uint8_t *>(words_.data());
    EFI_HOB_HANDOFF_INFO_TABLE *phit = nullptr;
    if (handoff) {
      phit = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(at);
      phit->Header = {EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE), 0};
      at += sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
    }
    for (const HobDescription &hob : hobs) {
      auto *header = reinterpret_cast<EFI_HOB_GUID_TYPE *>(at);
      header->Header = {hob.type, hob.length, 0};
      // A HOB smaller than header plus name, 24 bytes, gets no name, because writing one would run
      // into the HOB after it.
      if (hob.bytes >= sizeof(EFI_HOB_GUID_TYPE)) header->Name = hob.name;
      positions_.push_back(at);
      // Advances by the real size, so a false length never shifts the layout.
      at += hob.bytes;
    }
    auto *end = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(at);
    *end = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
    // The end address is known only after all HOBs are placed, so the hand-off HOB is completed
    // last.
    if (phit != nullptr) phit->EfiEndOfHobList = reinterpret_cast<uintptr_t>(end);
    table_ = {EFI_HOB_LIST_GUID, words_.data()};
    system_.NumberOfTableEntries = 1;
    system_.ConfigurationTable = &table_;
    // GetFirstGuidHob takes only a name, so the list reaches it through this call. The list lives
    // in this object, which must therefore outlive the lookups.
    HobLibConstructor(nullptr, &system_);
  }
  // The index counts the described HOBs only, so it is the same with and without a hand-off HOB.
  void *At(size_t index) const { return positions_[index]; }

 private:
  std::vector<uint64_t> words_;
  std::vector<uint8_t *> positions_;
  EFI_CONFIGURATION_TABLE table_{};
  EFI_SYSTEM_TABLE system_{};
};

HobDescription Guided(EFI_GUID name, uint16_t length) { return {EFI_HOB_TYPE_GUID_EXTENSION, length, name, length}; }

TEST(HobLookup, FindsTheFirstHobOfItsNameInAWellFormedList) {
  for (bool handoff : {true, false}) {
    // The search has to step over another name and another type by their lengths, then stop at the
    // first of two matches, index 2.
    HobListBuilder list({Guided(kOther, 32), {3, 48, {}, 48}, Guided(kWanted, 40), Guided(kWanted, 32)}, handoff);
    EXPECT_EQ(GetFirstGuidHob(&kWanted), list.At(2)) << handoff;
  }
}

TEST(HobLookup, ADamagedListEndsTheSearch) {
  struct Case {
    const char *what;
    std::vector<HobDescription> hobs;
  };
  // Apart from the second case, an intact wanted HOB follows the damaged one, so any result but
  // null means the search went on. In the second case the name itself matches but its length
  // leaves the list. A length of 0 would never advance.
  const Case cases[] = {
      {"length past the end of the list", {{EFI_HOB_TYPE_GUID_EXTENSION, 0x1000, kOther, 32}, Guided(kWanted, 32)}},
      {"wanted HOB reaching past the end", {{EFI_HOB_TYPE_GUID_EXTENSION, 0x2000, kWanted, 32}}},
      {"length not a multiple of 8", {{3, 44, {}, 48}, Guided(kWanted, 32)}},
      {"length 0", {{3, 0, {}, 8}, Guided(kWanted, 32)}},
      {"GUID HOB shorter than its name", {{EFI_HOB_TYPE_GUID_EXTENSION, 16, kOther, 16}, Guided(kWanted, 32)}},
  };
  for (const Case &c : cases) {
    HobListBuilder list(c.hobs, true);
    EXPECT_EQ(GetFirstGuidHob(&kWanted), nullptr) << c.what;
  }
}

TEST(HobLookup, NoListNoHob) {
  // An empty system table has no configuration entries; installing it also replaces the list of an
  // earlier test.
  EFI_SYSTEM_TABLE system{};
  HobLibConstructor(nullptr, &system);
  EXPECT_EQ(GetFirstGuidHob(&kWanted), nullptr);
}

}  // namespace
