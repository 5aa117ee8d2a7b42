// The HII database and string protocols as firmware calls them, on a machine with no images.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "hii/presentation/page_text.h"
#include "hii_bytes.h"

namespace boardsim::hii::testing {
namespace {

// Calls the HII services through their protocol tables, as a driver would. The image directory is
// one that should not exist, since no image is needed, and each test gets a new machine, so no
// handles or faults carry over.
class HiiProtocolsTest : public ::testing::Test {
 protected:
  HiiProtocolsTest() : cache_("/nonexistent"), machine_(board_, cache_, state_) {}

  // Returns null when the list is refused, because the handle starts as null. The callers often
  // pass a temporary, so the database has to keep its own copy of the bytes. EXPECT is used since
  // the ASSERT macros cannot return from a function that yields a value.
  EFI_HII_HANDLE Add(const std::vector<uint8_t> &bytes, EFI_HANDLE driver = nullptr, EFI_STATUS expected = EFI_SUCCESS) {
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(db().NewPackageList(&db(), reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data()), driver,
                                  &handle),
              expected);
    return handle;
  }
  // Both languages define the same two IDs: 1 is the language's own name and 2 is the word for a
  // disk. Later tests rely on 3 being the first free ID.
  std::vector<uint8_t> TwoLanguages(const EFI_GUID &guid = kListGuid) {
    return PackageListBytes({StringPackageBytes("en-US", Ucs2Blocks({u"English", u"Disk"})),
                             StringPackageBytes("zh-Hans", Ucs2Blocks({u"\uFFF1\u4E2D\u6587\uFFF0", u"\u78C1\u76D8"}))},
                            guid);
  }
  // The size goes in as bytes, not characters. The buffer is zeroed so that the result still ends
  // in a null if the call fails without writing.
  std::u16string Get(EFI_HII_HANDLE handle, const char *language, EFI_STRING_ID id, EFI_STATUS expected = EFI_SUCCESS) {
    CHAR16 text[64] = {};
    UINTN size = sizeof(text);
    EXPECT_EQ(str().GetString(&str(), language, handle, id, text, &size, nullptr), expected);
    return text;
  }
  // Asks twice: a size of 0 is answered with EFI_BUFFER_TOO_SMALL and the length needed, then the
  // second call fills a buffer of that length. A null handle exports all the lists.
  std::vector<uint8_t> Export(EFI_HII_HANDLE handle) {
    UINTN size = 0;
    EXPECT_EQ(db().ExportPackageLists(&db(), handle, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(db().ExportPackageLists(&db(), handle, &size,
                                      reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(bytes.data())),
              EFI_SUCCESS);
    return bytes;
  }
  EFI_HII_DATABASE_PROTOCOL &db() { return machine_.platform.hii.databaseProtocol; }
  EFI_HII_STRING_PROTOCOL &str() { return machine_.platform.hii.stringProtocol; }

  BoardConfig board_;
  ImageCache cache_;
  PersistentState state_;
  // Must stay below the three members passed to its constructor, since members are built in the
  // order they are declared and destroyed in reverse.
  Machine machine_;
};

TEST_F(HiiProtocolsTest, SameListTwiceForOneDriverIsRefusedForAnotherTaken) {
  // Only the addresses matter; they stand in for driver handles.
  int driverA = 0, driverB = 0;
  EFI_HII_HANDLE first = Add(TwoLanguages(), &driverA);
  // A list is refused as a repeat when both its GUID and its driver match one already held. The
  // same bytes under driverB get a handle of their own.
  Add(TwoLanguages(), &driverA, EFI_INVALID_PARAMETER);
  EFI_HII_HANDLE second = Add(TwoLanguages(), &driverB);
  EXPECT_NE(first, second);
  EFI_HANDLE owner = nullptr;
  EXPECT_EQ(db().GetPackageListHandle(&db(), second, &owner), EFI_SUCCESS);
  EXPECT_EQ(owner, &driverB);
}

TEST_F(HiiProtocolsTest, MalformedListIsRefusedAndReported) {
  std::vector<uint8_t> bytes = TwoLanguages();
  // Offset 20 is just past the list's GUID and length. Clearing three bytes zeroes the package
  // length and leaves its type in the fourth.
  bytes[20] = 0;  // first package claims a length below its header
  bytes[21] = 0;
  bytes[22] = 0;
  EXPECT_EQ(Add(bytes, nullptr, EFI_INVALID_PARAMETER), nullptr);
  ASSERT_EQ(machine_.faults.size(), 1u);
  EXPECT_EQ(machine_.faults[0].kind, "hii-refused");
  // Nothing of the refused list may remain in the database.
  EXPECT_TRUE(machine_.platform.hii.database.Live().empty());
}

TEST_F(HiiProtocolsTest, ListAndExportAsHeld) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  EFI_HII_HANDLE handles[2] = {};
  UINTN length = 0;
  // The failed call writes the size it needs into length, and the repeated call passes that value
  // back unchanged.
  EXPECT_EQ(db().ListPackageLists(&db(), EFI_HII_PACKAGE_STRINGS, nullptr, &length, handles), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, sizeof(EFI_HII_HANDLE));
  EXPECT_EQ(db().ListPackageLists(&db(), EFI_HII_PACKAGE_STRINGS, nullptr, &length, handles), EFI_SUCCESS);
  EXPECT_EQ(handles[0], handle);
  // Makes room for both handles again, so that EFI_NOT_FOUND can only mean that no list has a
  // forms package.
  length = sizeof(handles);
  EXPECT_EQ(db().ListPackageLists(&db(), EFI_HII_PACKAGE_FORMS, nullptr, &length, handles), EFI_NOT_FOUND);
  // Asking for GUID packages requires a GUID, and null is passed for it here.
  EXPECT_EQ(db().ListPackageLists(&db(), EFI_HII_PACKAGE_TYPE_GUID, nullptr, &length, handles), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Export(handle), TwoLanguages());

  // A different GUID is needed, because both lists are added with a null driver and would
  // otherwise count as the same one.
  EFI_HII_HANDLE other = Add(TwoLanguages({0x1, 0x2, 0x3, {4}}));
  std::vector<uint8_t> both = TwoLanguages();
  auto second = TwoLanguages({0x1, 0x2, 0x3, {4}});
  both.insert(both.end(), second.begin(), second.end());
  // All lists come out back to back in the order they were added.
  EXPECT_EQ(Export(nullptr), both);

  EXPECT_EQ(db().RemovePackageList(&db(), other), EFI_SUCCESS);
  EXPECT_EQ(db().RemovePackageList(&db(), other), EFI_NOT_FOUND);
  UINTN size = 0;
  EXPECT_EQ(db().ExportPackageLists(&db(), other, &size, nullptr), EFI_NOT_FOUND);
}

TEST_F(HiiProtocolsTest, StringsPerLanguage) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  EXPECT_EQ(Get(handle, "zh-Hans", 2), u"\u78C1\u76D8");
  EXPECT_EQ(Get(handle, "EN-US", 2), u"Disk");
  Get(handle, "fr-FR", 2, EFI_INVALID_LANGUAGE);  // the string exists, not in that language
  Get(handle, "en-US", 3, EFI_NOT_FOUND);
  // Four bytes are too few for "Disk", which takes five 16-bit characters with its null; the call
  // reports those 10 bytes in size.
  CHAR16 small[2];
  UINTN size = sizeof(small);
  EXPECT_EQ(str().GetString(&str(), "en-US", handle, 2, small, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 10u);

  CHAR8 languages[32];
  size = 4;
  EXPECT_EQ(str().GetLanguages(&str(), handle, languages, &size), EFI_BUFFER_TOO_SMALL);
  // The needed size counts the terminating null: 13 characters and one more, 14.
  EXPECT_EQ(size, sizeof("en-US;zh-Hans"));
  EXPECT_EQ(str().GetLanguages(&str(), handle, languages, &size), EFI_SUCCESS);
  EXPECT_STREQ(languages, "en-US;zh-Hans");
}

TEST_F(HiiProtocolsTest, SetStringChangesOneLanguageAndTheExport) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  CHAR16 text[] = u"DISK-01";
  EXPECT_EQ(str().SetString(&str(), handle, 2, "zh-Hans", text, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get(handle, "zh-Hans", 2), u"DISK-01");
  EXPECT_EQ(Get(handle, "en-US", 2), u"Disk");
  // SetString only changes what exists. An unknown ID and an unknown language both give
  // EFI_NOT_FOUND, whereas GetString answers a missing language with EFI_INVALID_LANGUAGE.
  EXPECT_EQ(str().SetString(&str(), handle, 9, "zh-Hans", text, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(str().SetString(&str(), handle, 2, "fr-FR", text, nullptr), EFI_NOT_FOUND);

  // Decodes the export again to show that the change reached the package data and not just the
  // lookup.
  PackageList list;
  DecodeError error;
  ASSERT_TRUE(DecodePackageList(Export(handle), list, error)) << error.text;
  EXPECT_EQ(list.FindLanguage("zh-Hans")->strings.at(2).text, u"DISK-01");
}

TEST_F(HiiProtocolsTest, NewStringTakesTheNextIdAndCanOpenALanguage) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  EFI_STRING_ID id = 0;
  CHAR16 text[] = u"Volume";
  EXPECT_EQ(str().NewString(&str(), handle, &id, "en-US", nullptr, text, nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(Get(handle, "en-US", 3), u"Volume");
  // IDs are shared by all languages of a list, so each new one must exist in every language to
  // keep them in step.
  EXPECT_EQ(Get(handle, "zh-Hans", 3), u"") << "the other languages get a blank string at the new ID";

  CHAR16 name[] = u"Fran\u00E7ais";
  CHAR16 french[] = u"Capacit\u00E9";
  // A language new to the list takes two IDs: 4 for its display name and 5 for the string itself.
  // The caller is told only the second.
  EXPECT_EQ(str().NewString(&str(), handle, &id, "fr-FR", name, french, nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(Get(handle, "fr-FR", 4), u"Fran\u00E7ais");
  EXPECT_EQ(Get(handle, "fr-FR", 5), u"Capacit\u00E9");
  EXPECT_EQ(Get(handle, "en-US", 5), u"");
  CHAR8 languages[32];
  UINTN size = sizeof(languages);
  EXPECT_EQ(str().GetLanguages(&str(), handle, languages, &size), EFI_SUCCESS);
  EXPECT_STREQ(languages, "en-US;zh-Hans;fr-FR");
}

// A DUPLICATE block is the same string as the one it repeats: a change to either is a change
// to both, and the export keeps the duplicate.
TEST_F(HiiProtocolsTest, DuplicateIsTheSameString) {
  // The blocks get IDs 1 to 4: "English", "Disk", then 3 repeating 2, and 4 repeating 3.
  Bytes blocks;
  blocks.U8(EFI_HII_SIBT_STRING_UCS2).Ucs2(u"English");
  blocks.U8(EFI_HII_SIBT_STRING_UCS2).Ucs2(u"Disk");
  blocks.U8(EFI_HII_SIBT_DUPLICATE).U16(2);
  blocks.U8(EFI_HII_SIBT_DUPLICATE).U16(3);  // a duplicate of a duplicate is the first string too
  blocks.U8(EFI_HII_SIBT_END);
  EFI_HII_HANDLE handle = Add(PackageListBytes({StringPackageBytes("en-US", blocks.data)}));
  CHAR16 viaDuplicate[] = u"SSD", viaOriginal[] = u"HDD";
  ASSERT_EQ(str().SetString(&str(), handle, 3, "en-US", viaDuplicate, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get(handle, "en-US", 2), u"SSD");
  EXPECT_EQ(Get(handle, "en-US", 4), u"SSD");
  ASSERT_EQ(str().SetString(&str(), handle, 2, "en-US", viaOriginal, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get(handle, "en-US", 3), u"HDD");
  EXPECT_EQ(Get(handle, "en-US", 4), u"HDD");
  EXPECT_EQ(Get(handle, "en-US", 1), u"English");

  PackageList list;
  DecodeError error;
  ASSERT_TRUE(DecodePackageList(Export(handle), list, error)) << error.text;
  EXPECT_EQ(list.FindLanguage("en-US")->strings.at(3).duplicateOf, 2);
  // ID 4 was written as a duplicate of 3 but is held as a duplicate of 2. Chains are resolved to
  // the first string, so a change through any of the three IDs reaches the others.
  EXPECT_EQ(list.FindLanguage("en-US")->strings.at(4).duplicateOf, 2);
}

TEST_F(HiiProtocolsTest, StringIdZeroAndListsWithoutLanguages) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  CHAR16 text[8] = u"x";
  UINTN size = sizeof(text);
  // Zero is not a string ID, so it is a bad parameter and not a string that could not be found.
  EXPECT_EQ(str().GetString(&str(), "en-US", handle, 0, text, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(str().SetString(&str(), handle, 0, "en-US", text, nullptr), EFI_INVALID_PARAMETER);

  // Full Language fields, secondary languages included; none at all is EFI_NOT_FOUND.
  EFI_HII_HANDLE secondary = Add(PackageListBytes({StringPackageBytes("en-US;fr-FR", Ucs2Blocks({u"English"}))},
                                                  EFI_GUID{0x5, 0x6, 0x7, {1, 2, 3, 4, 5, 6, 7, 9}}));
  CHAR8 languages[32] = {};
  size = sizeof(languages);
  EXPECT_EQ(str().GetLanguages(&str(), secondary, languages, &size), EFI_SUCCESS);
  EXPECT_STREQ(languages, "en-US;fr-FR");
  // A list with just a header and an end package is accepted; it simply has no language to report.
  // Its GUID differs from the previous one in the last byte, so it is not taken for a repeat.
  EFI_HII_HANDLE none = Add(PackageListBytes({}, EFI_GUID{0x5, 0x6, 0x7, {1, 2, 3, 4, 5, 6, 7, 10}}));
  size = sizeof(languages);
  EXPECT_EQ(str().GetLanguages(&str(), none, languages, &size), EFI_NOT_FOUND);
}

// A string that would take its package past the 24-bit package length is refused, and the
// package stays as it was: its strings and its export.
TEST_F(HiiProtocolsTest, StringTooLargeForItsPackageChangesNothing) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  std::vector<uint8_t> before = Export(handle);
  // 0x800000 characters of two bytes make 0x1000000 bytes, one more than the 0xFFFFFF that a
  // 24-bit length can hold, even before the terminator and the headers.
  std::u16string huge(0x800000, u'x');
  EXPECT_EQ(str().SetString(&str(), handle, 2, "en-US", huge.data(), nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Get(handle, "en-US", 2), u"Disk");
  // The comparison of the whole export would also catch a partial change that reading one string
  // would miss.
  EXPECT_EQ(Export(handle), before);
}

TEST_F(HiiProtocolsTest, InjectedFailureReturnsItsStatus) {
  EFI_HII_HANDLE handle = Add(TwoLanguages());
  // The plan makes the first SetString call fail. It is set after the list has been added, and the
  // failure must come before anything is changed, so the old text is still there.
  machine_.plan = FaultPlan({{"SetString", {1}}});
  CHAR16 text[] = u"x";
  EXPECT_EQ(str().SetString(&str(), handle, 2, "en-US", text, nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Get(handle, "en-US", 2), u"Disk");
}

}  // namespace
}  // namespace boardsim::hii::testing
