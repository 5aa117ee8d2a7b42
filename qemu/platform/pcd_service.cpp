/*
 * Puts a PCD protocol in front of the firmware's and decides by token who answers.
 * InstallPcdService loads the scenario's values into mValues, saves the firmware's members in
 * mFirmware, then publishes mPcd with the by-token getters and setters replaced. Those serve
 * tokens accepted by Ours from mValues and send the rest to the saved members.
 */
#include "pcd_service.h"

#include "scenario_block.h"

#include <platform/board_port.h>
#include <uefi/protocols/pcd.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/services.h>

static_assert(PCD_TOKEN_PcdDhcp6DuidType == QEMU_PCD_TOKEN_BASE + 1 &&
                  PCD_TOKEN_PcdFirstLoginWarningEnable == QEMU_PCD_TOKEN_BASE + 4,
              "the QEMU port's tokens are the four after QEMU_PCD_TOKEN_BASE");

// Offsets 1 to 4 are in use; element 0 only lets a token's offset serve as the index.
static UINT64 mValues[5];     // by token minus QEMU_PCD_TOKEN_BASE
// A copy made before the swap, so a forwarded call reaches the firmware and not our own members
// again.
static PCD_PROTOCOL mFirmware;  // the firmware's members; NULL members when it has none
static PCD_PROTOCOL mPcd;

// The first test rejects the base itself and keeps the unsigned subtraction from wrapping for
// smaller tokens.
static BOOLEAN Ours(UINTN Token) { return Token > QEMU_PCD_TOKEN_BASE && Token - QEMU_PCD_TOKEN_BASE < ARRAY_SIZE(mValues); }

// Answers TOKEN from our values, or passes the call on to MEMBER of the firmware's service.
#define GET_OR_FORWARD(Type, Member, Token)                                      \
  (Ours(Token) ? (Type)mValues[(Token) - QEMU_PCD_TOKEN_BASE]                    \
               : (mFirmware.Member != NULL ? mFirmware.Member(Token) : (Type)0))
// Values are stored as 64 bits whatever the setter's width, and a narrower getter cuts them:
// 0x1234 read through Get8 gives 0x34.
#define SET_OR_FORWARD(Member, Token, Value)                                     \
  (Ours(Token) ? (mValues[(Token) - QEMU_PCD_TOKEN_BASE] = (UINT64)(Value), EFI_SUCCESS) \
               : (mFirmware.Member != NULL ? mFirmware.Member(Token, Value) : EFI_NOT_FOUND))

static UINT8 EFIAPI Get8(UINTN T) { return GET_OR_FORWARD(UINT8, Get8, T); }
static UINT16 EFIAPI Get16(UINTN T) { return GET_OR_FORWARD(UINT16, Get16, T); }
static UINT32 EFIAPI Get32(UINTN T) { return GET_OR_FORWARD(UINT32, Get32, T); }
static UINT64 EFIAPI Get64(UINTN T) { return GET_OR_FORWARD(UINT64, Get64, T); }
// Compared with zero instead of cast, so a value such as 0x100 still gives TRUE.
static BOOLEAN EFIAPI GetBool(UINTN T) { return Ours(T) ? mValues[T - QEMU_PCD_TOKEN_BASE] != 0 : GET_OR_FORWARD(BOOLEAN, GetBool, T); }
// Our tokens report the size of their storage slot, 8 bytes, not the width a caller reads them
// with.
static UINTN EFIAPI GetSize(UINTN T) { return Ours(T) ? sizeof(UINT64) : GET_OR_FORWARD(UINTN, GetSize, T); }
static EFI_STATUS EFIAPI Set8(UINTN T, UINT8 V) { return SET_OR_FORWARD(Set8, T, V); }
static EFI_STATUS EFIAPI Set16(UINTN T, UINT16 V) { return SET_OR_FORWARD(Set16, T, V); }
static EFI_STATUS EFIAPI Set32(UINTN T, UINT32 V) { return SET_OR_FORWARD(Set32, T, V); }
static EFI_STATUS EFIAPI Set64(UINTN T, UINT64 V) { return SET_OR_FORWARD(Set64, T, V); }
static EFI_STATUS EFIAPI SetBool(UINTN T, BOOLEAN V) {
  return Ours(T) ? (mValues[T - QEMU_PCD_TOKEN_BASE] = V ? 1 : 0, EFI_SUCCESS) : SET_OR_FORWARD(SetBool, T, V);
}

EFI_STATUS InstallPcdService(EFI_HANDLE *Handle) {
  const volatile QEMU_SCENARIO *S = Scenario();
  // Filled before the protocol is published, so the first caller already sees the scenario's
  // values.
  mValues[PCD_TOKEN_PcdDhcp6DuidType - QEMU_PCD_TOKEN_BASE] = S->PcdDhcp6DuidType;
  mValues[PCD_TOKEN_PcdDhcpRetryCount - QEMU_PCD_TOKEN_BASE] = S->PcdDhcpRetryCount;
  mValues[PCD_TOKEN_PcdOemBootFlag - QEMU_PCD_TOKEN_BASE] = S->PcdOemBootFlag;
  mValues[PCD_TOKEN_PcdFirstLoginWarningEnable - QEMU_PCD_TOKEN_BASE] = S->PcdFirstLoginWarningEnable;

  EFI_GUID Guid = PCD_PROTOCOL_GUID;
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  EFI_HANDLE FirmwareHandle = NULL;
  VOID *FirmwareInterface = NULL;
  if (!EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &Guid, NULL, &Count, &Handles)) && Count > 0) {
    // Only the first handle found is wrapped.
    FirmwareHandle = Handles[0];
    gBS->HandleProtocol(FirmwareHandle, &Guid, &FirmwareInterface);
  }
  if (Handles != NULL) {
    FreePool(Handles);
  }
  // Otherwise mFirmware stays all NULL: forwarded gets return 0 and forwarded sets EFI_NOT_FOUND.
  if (FirmwareInterface != NULL) {
    mFirmware = *(PCD_PROTOCOL *)FirmwareInterface;
  }
  // Everything by GUID (the Ex members), the SKU and the callbacks stay the firmware's.
  mPcd = mFirmware;
  // These assignments must follow the structure copy, which would overwrite them.
  mPcd.Get8 = Get8;
  mPcd.Get16 = Get16;
  mPcd.Get32 = Get32;
  mPcd.Get64 = Get64;
  mPcd.GetBool = GetBool;
  mPcd.GetSize = GetSize;
  mPcd.Set8 = Set8;
  mPcd.Set16 = Set16;
  mPcd.Set32 = Set32;
  mPcd.Set64 = Set64;
  mPcd.SetBool = SetBool;
  if (FirmwareInterface != NULL) {
    // Swapped on the firmware's own handle; the caller's Handle is not used on this path.
    return gBS->ReinstallProtocolInterface(FirmwareHandle, &Guid, FirmwareInterface, &mPcd);
  }
  return gBS->InstallProtocolInterface(Handle, &Guid, EFI_NATIVE_INTERFACE, &mPcd);
}
