// HII string protocol: the strings of a package list, per language.
#pragma once

#include "../hii.h"
#include "../system_table.h"

// Declares the table that adds, reads and replaces the strings of a registered package list. A
// string is addressed by three things together: the list's handle, its identifier and a language
// code, so one identifier serves all translations. The language members tell which codes a list
// has.
#define EFI_HII_STRING_PROTOCOL_GUID \
  { 0x0fd96974, 0x23aa, 0x4cdc, { 0xb9, 0xcb, 0x98, 0xd1, 0x77, 0x50, 0x32, 0x2a } }

struct EFI_HII_STRING_PROTOCOL;

// StringId is an output: the new identifier is chosen by the database and then used with the set
// member to add other languages.
typedef EFI_STATUS(EFIAPI *EFI_HII_NEW_STRING)(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID *StringId, CONST CHAR8 *Language,
                                               CONST CHAR16 *LanguageName, CONST EFI_STRING String,
                                               CONST EFI_FONT_INFO *StringFontInfo);
// Language comes before PackageList here, the reverse of the set member. StringSize is in bytes
// with the terminator included, so a five-character string needs 12.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_STRING)(CONST EFI_HII_STRING_PROTOCOL *This, CONST CHAR8 *Language,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                               EFI_STRING String, UINTN *StringSize,
                                               EFI_FONT_INFO **StringFontInfo);
typedef EFI_STATUS(EFIAPI *EFI_HII_SET_STRING)(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID StringId, CONST CHAR8 *Language,
                                               CONST EFI_STRING String, CONST EFI_FONT_INFO *StringFontInfo);
// LanguagesSize follows the same in-and-out pattern as StringSize; the codes come back as one
// ASCII list separated by semicolons.
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_LANGUAGES)(CONST EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                                  CHAR8 *Languages, UINTN *LanguagesSize);
typedef EFI_STATUS(EFIAPI *EFI_HII_GET_2ND_LANGUAGES)(CONST EFI_HII_STRING_PROTOCOL *This,
                                                      EFI_HII_HANDLE PackageList, CONST CHAR8 *PrimaryLanguage,
                                                      CHAR8 *SecondaryLanguages, UINTN *SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
