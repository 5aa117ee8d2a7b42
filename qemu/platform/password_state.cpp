#include "password_state.h"

#include "scenario_block.h"

#include <uefi_kit/services.h>

// The variable's GUID and size as the password management of the real board keeps it.
#define SYSTEM_USED_PW_GUID \
  { 0xdd164ffe, 0x347a, 0x4550, { 0x90, 0x75, 0x2c, 0xe9, 0x6f, 0x37, 0x4f, 0x11 } }
#define SYSTEM_USED_PW_SIZE 442

EFI_STATUS SetPasswordState(VOID) {
  UINT8 PasswordSet = Scenario()->PasswordSet;
  if (PasswordSet == 0xFF) {
    return EFI_SUCCESS;
  }
  static UINT8 Data[SYSTEM_USED_PW_SIZE];
  Data[1] = PasswordSet;
  CHAR16 Name[] = u"SystemUsedPw";
  EFI_GUID Guid = SYSTEM_USED_PW_GUID;
  return gRT->SetVariable(Name, &Guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Data), Data);
}
