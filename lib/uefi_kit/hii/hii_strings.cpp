/*
 * Lists the languages of an HII package list and writes one string in several languages under a
 * single string ID. HiiSetString walks a semicolon-separated list, either the caller's or one from
 * HiiGetSupportedLanguages, which it then has to free.
 */
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/hii_services_lib.h>
#include <uefi_kit/memory_allocation_lib.h>

// Longest language tag written to; longer tags in a language list are passed over.
#define MAX_LANGUAGE_TAG 64

// The caller owns the returned buffer and releases it with FreePool.
CHAR8 *EFIAPI HiiGetSupportedLanguages(EFI_HII_HANDLE HiiHandle) {
  if (HiiHandle == NULL || gHiiString == NULL) {
    return NULL;
  }
  // The first call only asks for the size.
  CHAR8 Probe = 0;
  UINTN Size = 0;
  EFI_STATUS Status = gHiiString->GetLanguages(gHiiString, HiiHandle, &Probe, &Size);
  if (Status != EFI_BUFFER_TOO_SMALL || Size == 0) {
    return NULL;
  }
  CHAR8 *Languages = (CHAR8 *)AllocateZeroPool(Size);
  if (Languages == NULL) {
    return NULL;
  }
  Status = gHiiString->GetLanguages(gHiiString, HiiHandle, Languages, &Size);
  if (EFI_ERROR(Status)) {
    FreePool(Languages);
    return NULL;
  }
  return Languages;
}

EFI_STRING_ID EFIAPI HiiSetString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, CONST EFI_STRING String,
                                  CONST CHAR8 *SupportedLanguages) {
  if (HiiHandle == NULL || String == NULL || gHiiString == NULL) {
    return 0;
  }
  CHAR8 *Owned = NULL;
  CONST CHAR8 *Languages = SupportedLanguages;
  if (Languages == NULL) {
    Owned = HiiGetSupportedLanguages(HiiHandle);
    if (Owned == NULL) {
      return 0;
    }
    Languages = Owned;
  }

  // Stays an error when no tag gets written, so an empty list returns 0.
  EFI_STATUS Status = EFI_NOT_FOUND;
  CHAR8 Language[MAX_LANGUAGE_TAG];
  for (CONST CHAR8 *Next = Languages; *Next != '\0';) {
    UINTN Length = 0;
    while (Next[Length] != '\0' && Next[Length] != ';') {
      Length++;
    }
    // The limit leaves room for the NUL, so the longest tag used has 63 characters.
    if (Length > 0 && Length < MAX_LANGUAGE_TAG) {
      for (UINTN Index = 0; Index < Length; Index++) {
        Language[Index] = Next[Index];
      }
      Language[Length] = '\0';
      // NewString fills in StringId, so later languages join the same string: "en-US;fr-FR" with
      // ID 0 creates it for en-US, then sets fr-FR.
      if (StringId == 0) {
        Status = gHiiString->NewString(gHiiString, HiiHandle, &StringId, Language, NULL, String, NULL);
      } else {
        Status = gHiiString->SetString(gHiiString, HiiHandle, StringId, Language, String, NULL);
      }
      // The first failure ends the walk and makes the result 0; languages written before it are
      // not undone.
      if (EFI_ERROR(Status)) {
        break;
      }
    }
    Next += Length;
    if (*Next == ';') {
      Next++;
    }
  }

  if (Owned != NULL) {
    FreePool(Owned);
  }
  return EFI_ERROR(Status) ? 0 : StringId;
}
