/*
 * Reads and writes platform configuration values through the PCD protocol, which is looked up on
 * first use and then kept in mPcd. Without the protocol, getters yield FALSE or 0 and setters
 * return RETURN_NOT_FOUND, so a getter's caller cannot tell a missing protocol from a stored zero.
 */
#include <uefi/protocols/pcd.h>
#include <uefi_kit/pcd_lib.h>
#include <uefi_kit/services.h>

static PCD_PROTOCOL *mPcd;

static PCD_PROTOCOL *GetPcdProtocol(VOID) {
  if (mPcd == NULL) {
    EFI_GUID Guid = PCD_PROTOCOL_GUID;
    VOID *Interface = NULL;
    // A failed lookup leaves mPcd null, so the next access tries again.
    if (!EFI_ERROR(gBS->LocateProtocol(&Guid, NULL, &Interface))) {
      mPcd = (PCD_PROTOCOL *)Interface;
    }
  }
  return mPcd;
}

BOOLEAN EFIAPI LibPcdGetBool(UINTN TokenNumber) {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  return Pcd == NULL ? FALSE : Pcd->GetBool(TokenNumber);
}

UINT8 EFIAPI LibPcdGet8(UINTN TokenNumber) {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  return Pcd == NULL ? 0 : Pcd->Get8(TokenNumber);
}

UINT16 EFIAPI LibPcdGet16(UINTN TokenNumber) {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  return Pcd == NULL ? 0 : Pcd->Get16(TokenNumber);
}

RETURN_STATUS EFIAPI LibPcdSet8S(UINTN TokenNumber, UINT8 Value) {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  return Pcd == NULL ? RETURN_NOT_FOUND : Pcd->Set8(TokenNumber, Value);
}

RETURN_STATUS EFIAPI LibPcdSet16S(UINTN TokenNumber, UINT16 Value) {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  return Pcd == NULL ? RETURN_NOT_FOUND : Pcd->Set16(TokenNumber, Value);
}

RETURN_STATUS EFIAPI LibPcdSetBoolS(UINTN TokenNumber, BOOLEAN Value) {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  return Pcd == NULL ? RETURN_NOT_FOUND : Pcd->SetBool(TokenNumber, Value);
}
