// QemuHiiStrings: reads the SATA page's port strings (model and capacity of ports 0 and 1)
// back through the firmware's own HII string protocol, in both of the page's languages, and
// prints them as "HII <language> <id>: <text>". Characters outside printable ASCII are
// written as \uXXXX, so the serial capture shows the exact code units.
#include "sata_page_lookup.h"
#include "text_console.h"

#include <uefi/protocols/hii_string.h>
#include <uefi_kit/module.h>
#include <uefi_kit/services.h>

const CHAR8 *const gEfiCallerBaseName = "QemuHiiStrings";

// PrintString writes at most two decimal digits, so an ID added here must stay below 100.
static const EFI_STRING_ID mStringIds[] = {7, 8, 10, 11};
static const CHAR8 *const mLanguages[] = {"en-US", "zh-Hans"};

// Value must be 0 to 15.
static CHAR8 HexDigit(UINT32 Value) { return (CHAR8)(Value < 10 ? '0' + Value : 'A' + Value - 10); }

// Builds the whole line in a fixed buffer and prints it once. Text is read only if Status is a
// success, since a failed read need not have filled it. Only the loop over Text checks the room
// left, so Language must be short.
static VOID PrintString(const CHAR8 *Language, EFI_STRING_ID Id, const CHAR16 *Text, EFI_STATUS Status) {
  CHAR8 Line[512];
  UINTN At = 0;
  for (const CHAR8 *C = "HII "; *C != 0; C++) Line[At++] = *C;
  for (const CHAR8 *C = Language; *C != 0; C++) Line[At++] = *C;
  Line[At++] = ' ';
  if (Id >= 10) Line[At++] = (CHAR8)('0' + Id / 10);
  Line[At++] = (CHAR8)('0' + Id % 10);
  Line[At++] = ':';
  Line[At++] = ' ';
  if (EFI_ERROR(Status)) {
    for (const CHAR8 *C = "<not readable>"; *C != 0; C++) Line[At++] = *C;
  }
  // One code unit takes up to six characters and the NUL one more, hence 7. The line ends early
  // rather than in the middle of an escape.
  for (UINTN Index = 0; !EFI_ERROR(Status) && Text[Index] != 0 && At + 7 < sizeof(Line); Index++) {
    CHAR16 Unit = Text[Index];
    if (Unit >= 0x20 && Unit < 0x7F && Unit != '\\') {
      Line[At++] = (CHAR8)Unit;
    } else {
      Line[At++] = '\\';
      Line[At++] = 'u';
      // Highest digit first: 0x4E2D is shifted by 12, 8, 4 and 0 and gives 4E2D.
      for (INTN Shift = 12; Shift >= 0; Shift -= 4) Line[At++] = HexDigit((Unit >> Shift) & 0xF);
    }
  }
  Line[At] = 0;
  ConsoleLine(Line);
}

static EFI_STATUS EFIAPI ShowSataPageStrings(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID DatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
  EFI_GUID StringGuid = EFI_HII_STRING_PROTOCOL_GUID;
  EFI_HII_DATABASE_PROTOCOL *Database = NULL;
  EFI_HII_STRING_PROTOCOL *Strings = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&DatabaseGuid, NULL, (VOID **)&Database)) ||
      EFI_ERROR(gBS->LocateProtocol(&StringGuid, NULL, (VOID **)&Strings))) {
    ConsoleLine("QemuHiiStrings: the firmware has no HII database or string protocol");
    return EFI_NOT_FOUND;
  }
  EFI_HII_HANDLE Page = FindSataPagePackageList(Database);
  if (Page == NULL) {
    ConsoleLine("QemuHiiStrings: no SATA page package list in the HII database");
    return EFI_NOT_FOUND;
  }
  ConsoleLine("QemuHiiStrings: SATA page package list found in the HII database");
  for (UINTN L = 0; L < ARRAY_SIZE(mLanguages); L++) {
    for (UINTN S = 0; S < ARRAY_SIZE(mStringIds); S++) {
      CHAR16 Text[128];
      // In bytes, and reset for each string because GetString writes the actual size back. A
      // string of more than 127 units does not fit with its NUL, so it fails and prints as not
      // readable.
      UINTN Size = sizeof(Text);
      EFI_STATUS Status = Strings->GetString(Strings, mLanguages[L], Page, mStringIds[S], Text, &Size, NULL);
      PrintString(mLanguages[L], mStringIds[S], Text, Status);
    }
  }
  // A string that could not be read shows only in its own line; the application still succeeds.
  return EFI_SUCCESS;
}

static const LIBRARY_STEP mConstructors[] = {
    DXE_STEP(UefiBootServicesTableLibConstructor),
    DXE_STEP(UefiRuntimeServicesTableLibConstructor),
};

const MODULE_DESCRIPTOR gModule = {
    mConstructors, ARRAY_SIZE(mConstructors), ShowSataPageStrings, NULL, NULL, 0,
};
