// PasswordNoticeDxe: at the first ReadyToBoot of a boot, warns the BMC event log when no
// system password has been set.
#pragma once

#include <uefi/uefi.h>

// "SystemUsedPw": the password state kept by the platform's password management. Byte 1 is
// zero while no system password is set.
#define SYSTEM_USED_PW_GUID \
  { 0xdd164ffe, 0x347a, 0x4550, { 0x90, 0x75, 0x2c, 0xe9, 0x6f, 0x37, 0x4f, 0x11 } }
#define SYSTEM_USED_PW_BUFFER_SIZE 442
#define SYSTEM_USED_PW_STATE_OFFSET 1

extern EFI_GUID gSystemUsedPwGuid;

// Reads "SystemUsedPw" into a zero-filled pool buffer of SYSTEM_USED_PW_BUFFER_SIZE bytes.
// On success *Data is the buffer, for the caller to release with WipeAndFreeSystemUsedPw; on
// failure the buffer is already wiped and freed and *Data is NULL.
EFI_STATUS ReadSystemUsedPw(OUT UINT8 **Data);

// Zero-fills the whole buffer, so no password state lingers in freed pool, then frees it.
// NULL is ignored.
VOID WipeAndFreeSystemUsedPw(IN UINT8 *Data);

VOID EFIAPI ReportFirstLoginWaring(IN EFI_EVENT Event, IN VOID *Context);

EFI_STATUS EFIAPI PasswordNoticeEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
