// EFI_HII_STRING_PROTOCOL over the machine's HII database. A string change marks the string
// package it lands in for re-encoding, so an export shows the package as it now stands. Font
// information is neither stored nor returned.
#include <cstring>

#include "../core/service_functions.h"
#include "../services/service_call.h"
#include "hii_services.h"

namespace boardsim {
namespace {

// Copies up to the NUL, which is not included. text must not be null; callers test that first.
std::u16string TextOf(const CHAR16 *text) {
  std::u16string result;
  for (; *text != 0; text++) result.push_back(*text);
  return result;
}

// Highest string ID in any string package of the list.
uint32_t HighestStringId(const hii::PackageList &list) {
  // Stays 0 when no package has a string, which makes the first ID given out 1; GetString and
  // SetString refuse ID 0.
  uint32_t highest = 0;
  for (const auto &package : list.packages) {
    if (package.strings && !package.strings->strings.empty()) {
      // The map is ordered by ID, so its last key is the highest.
      highest = std::max<uint32_t>(highest, package.strings->strings.rbegin()->first);
    }
  }
  return highest;
}

// Lets GetString tell an ID missing only from the asked language from one missing everywhere.
bool AnyLanguageHas(const hii::PackageList &list, EFI_STRING_ID id) {
  for (const auto &package : list.packages) {
    if (package.strings && package.strings->strings.count(id) != 0) return true;
  }
  return false;
}

// Copies text and its NUL into a caller buffer of *size bytes, or says how many it needs.
template <typename Char>
EFI_STATUS CopyOut(const std::basic_string<Char> &text, Char *buffer, UINTN *size) {
  // The NUL is counted too, so needed is never 0 and a null buffer with size 0 returns before the
  // copy. Two UTF-16 characters need (2 + 1) * 2 = 6 bytes; a size of 4 becomes 6 with
  // EFI_BUFFER_TOO_SMALL.
  UINTN needed = (text.size() + 1) * sizeof(Char);
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

// Adds a string under a new ID in the package of the given language, creating that package if
// needed, then offers the ID to the other string packages. StringFontInfo is ignored.
EFI_STATUS EFIAPI NewString(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID *StringId,
                            CONST CHAR8 *Language, CONST CHAR16 *LanguageName, CONST EFI_STRING String,
                            CONST EFI_FONT_INFO *StringFontInfo) {
  SERVICE_ENTRY("NewString", EFI_OUT_OF_RESOURCES);
  RequireGuest(Call, "StringId", StringId, GuestAccess::kWrite);
  RequireGuestString(Call, "Language", Language);
  RequireGuestString(Call, "LanguageName", LanguageName);
  RequireGuestString(Call, "String", String);
  if (StringId == nullptr || Language == nullptr || String == nullptr) return Call.Finish(EFI_INVALID_PARAMETER);
  hii::HiiRecord *record = HiiServices::Current().database.Find(PackageList);
  if (record == nullptr) return Call.Finish(EFI_NOT_FOUND);
  hii::PackageList &list = record->list;
  // Taken over all packages, so the ID is free in every language: with English up to 5 and French
  // up to 7, it is 8. A uint32_t keeps 0xFFFF + 1 from wrapping to 0.
  uint32_t next = HighestStringId(list) + 1;
  hii::Package *target = list.FindStringPackage(Language);
  if (target == nullptr) {
    // A language the list does not have yet gets a package of its own, named by LanguageName.
    hii::Package created;
    created.type = EFI_HII_PACKAGE_STRINGS;
    created.strings.emplace();
    created.strings->language = Language;
    if (LanguageName != nullptr) {
      // The name uses up the first new ID and the string takes the following one: after a highest
      // ID of 7, the name is 8 and the string 9.
      created.strings->languageName = uint16_t(next);
      created.strings->strings[uint16_t(next)].text = TextOf(LanguageName);
      next++;
    }
    list.packages.push_back(std::move(created));
    // Taken after the push, since adding to the vector may move its packages.
    target = &list.packages.back();
  }
  if (next > 0xFFFF) return Call.Finish(EFI_OUT_OF_RESOURCES);
  target->strings->strings[uint16_t(next)].text = TextOf(String);
  // If the change cannot be taken, the new string comes out again and *StringId stays unwritten.
  if (!hii::StringsChanged(*target)) {
    target->strings->strings.erase(uint16_t(next));
    return Call.Finish(EFI_OUT_OF_RESOURCES);
  }
  // The other languages get a blank string at the new ID, as the DXE core gives them, so the
  // ID means the same string in every language.
  for (hii::Package &other : list.packages) {
    if (&other == target || !other.strings || other.strings->strings.count(uint16_t(next)) != 0) continue;
    other.strings->strings[uint16_t(next)].text = u"";
    // A language that cannot take the blank goes without it, and the call still succeeds because
    // the string itself is stored.
    if (!hii::StringsChanged(other)) other.strings->strings.erase(uint16_t(next));
  }
  *StringId = uint16_t(next);
  return Call.Finish(EFI_SUCCESS);
}

// Finds the package for the language, then the string in it, and hands the text to CopyOut, which
// also answers size queries.
EFI_STATUS EFIAPI GetString(CONST EFI_HII_STRING_PROTOCOL *This, CONST CHAR8 *Language, EFI_HII_HANDLE PackageList,
                            EFI_STRING_ID StringId, EFI_STRING String, UINTN *StringSize,
                            EFI_FONT_INFO **StringFontInfo) {
  SERVICE_ENTRY("GetString", EFI_NOT_FOUND);
  RequireGuestString(Call, "Language", Language);
  RequireGuest(Call, "StringSize", StringSize, GuestAccess::kWrite);
  if (StringSize != nullptr) RequireGuest(Call, "String", String, *StringSize, GuestAccess::kWrite);
  RequireGuest(Call, "StringFontInfo", StringFontInfo, GuestAccess::kWrite);
  if (Language == nullptr || StringSize == nullptr || (String == nullptr && *StringSize != 0)) {
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  // No font data is kept, so the caller gets null, also when the lookup below fails.
  if (StringFontInfo != nullptr) *StringFontInfo = nullptr;
  if (StringId == 0) return Call.Finish(EFI_INVALID_PARAMETER);
  hii::HiiRecord *record = HiiServices::Current().database.Find(PackageList);
  if (record == nullptr) return Call.Finish(EFI_NOT_FOUND);
  const hii::StringPackage *package = record->list.FindLanguage(Language);
  if (package == nullptr) {
    // If only English has ID 5, asking for it in an unmatched language gives EFI_INVALID_LANGUAGE;
    // an ID found nowhere gives EFI_NOT_FOUND.
    return Call.Finish(AnyLanguageHas(record->list, StringId) ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND);
  }
  auto it = package->strings.find(StringId);
  if (it == package->strings.end()) return Call.Finish(EFI_NOT_FOUND);
  return Call.Finish(CopyOut(it->second.text, String, StringSize));
}

// Changes text in a package that already has the language; unlike NewString it creates no package
// and answers EFI_NOT_FOUND instead.
EFI_STATUS EFIAPI SetString(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                            CONST CHAR8 *Language, CONST EFI_STRING String, CONST EFI_FONT_INFO *StringFontInfo) {
  SERVICE_ENTRY("SetString", EFI_OUT_OF_RESOURCES);
  RequireGuestString(Call, "Language", Language);
  RequireGuestString(Call, "String", String);
  if (Language == nullptr || String == nullptr || StringId == 0) return Call.Finish(EFI_INVALID_PARAMETER);
  hii::HiiRecord *record = HiiServices::Current().database.Find(PackageList);
  if (record == nullptr) return Call.Finish(EFI_NOT_FOUND);
  hii::Package *package = record->list.FindStringPackage(Language);
  if (package == nullptr) return Call.Finish(EFI_NOT_FOUND);
  hii::StringTexts previous;
  if (!hii::SetStringText(*package->strings, StringId, TextOf(String), &previous)) return Call.Finish(EFI_NOT_FOUND);
  if (!hii::StringsChanged(*package)) {
    // Puts the old texts back, so a failed call does not leave the new text behind.
    hii::RestoreStringTexts(*package->strings, previous);
    return Call.Finish(EFI_OUT_OF_RESOURCES);
  }
  return Call.Finish(EFI_SUCCESS);
}

EFI_STATUS EFIAPI GetLanguages(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList, CHAR8 *Languages,
                               UINTN *LanguagesSize) {
  SERVICE_ENTRY("GetLanguages", EFI_NOT_FOUND);
  RequireGuest(Call, "LanguagesSize", LanguagesSize, GuestAccess::kWrite);
  if (LanguagesSize != nullptr) RequireGuest(Call, "Languages", Languages, *LanguagesSize, GuestAccess::kWrite);
  if (LanguagesSize == nullptr || (Languages == nullptr && *LanguagesSize != 0)) {
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  hii::HiiRecord *record = HiiServices::Current().database.Find(PackageList);
  if (record == nullptr) return Call.Finish(EFI_NOT_FOUND);
  // Each string package's whole Language field (secondary languages included), as the DXE
  // core lists them.
  std::string text;
  for (const hii::Package &package : record->list.packages) {
    // The separator goes only between entries: packages for en-US and fr-FR give en-US;fr-FR.
    if (package.strings) text += (text.empty() ? "" : ";") + package.strings->language;
  }
  if (text.empty()) return Call.Finish(EFI_NOT_FOUND);
  return Call.Finish(CopyOut(text, Languages, LanguagesSize));
}

// An unknown handle gives EFI_NOT_FOUND, but a list without the primary language gives
// EFI_INVALID_LANGUAGE.
EFI_STATUS EFIAPI GetSecondaryLanguages(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                        CONST CHAR8 *PrimaryLanguage, CHAR8 *SecondaryLanguages,
                                        UINTN *SecondaryLanguagesSize) {
  SERVICE_ENTRY("GetSecondaryLanguages", EFI_NOT_FOUND);
  RequireGuestString(Call, "PrimaryLanguage", PrimaryLanguage);
  RequireGuest(Call, "SecondaryLanguagesSize", SecondaryLanguagesSize, GuestAccess::kWrite);
  if (SecondaryLanguagesSize != nullptr) {
    RequireGuest(Call, "SecondaryLanguages", SecondaryLanguages, *SecondaryLanguagesSize, GuestAccess::kWrite);
  }
  if (PrimaryLanguage == nullptr || SecondaryLanguagesSize == nullptr ||
      (SecondaryLanguages == nullptr && *SecondaryLanguagesSize != 0)) {
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  hii::HiiRecord *record = HiiServices::Current().database.Find(PackageList);
  if (record == nullptr) return Call.Finish(EFI_NOT_FOUND);
  const hii::StringPackage *package = record->list.FindLanguage(PrimaryLanguage);
  if (package == nullptr) return Call.Finish(EFI_INVALID_LANGUAGE);
  // With no secondary languages the empty text still takes one byte, for its NUL.
  return Call.Finish(CopyOut(package->SecondaryLanguages(), SecondaryLanguages, SecondaryLanguagesSize));
}

}  // namespace

// Fills the table that the HiiServices constructor hands in, so that its members lead to the
// functions above.
void FillHiiStringProtocol(EFI_HII_STRING_PROTOCOL &p) {
  p.NewString = NewString;
  p.GetString = GetString;
  p.SetString = SetString;
  p.GetLanguages = GetLanguages;
  p.GetSecondaryLanguages = GetSecondaryLanguages;
  RecordServiceTable(p);
}

}  // namespace boardsim
