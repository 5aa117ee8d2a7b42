// Dynamic PCD access through PCD_PROTOCOL, by the token numbers of the board port.
// The protocol is located when first needed. Without it, reads give 0 or FALSE and writes
// report EFI_NOT_FOUND, so a missing PCD database never takes a driver down.
#pragma once

#include <platform/board_port.h>
#include <uefi/base.h>

BOOLEAN EFIAPI LibPcdGetBool(UINTN TokenNumber);
UINT8 EFIAPI LibPcdGet8(UINTN TokenNumber);
UINT16 EFIAPI LibPcdGet16(UINTN TokenNumber);
RETURN_STATUS EFIAPI LibPcdSet8S(UINTN TokenNumber, UINT8 Value);
RETURN_STATUS EFIAPI LibPcdSet16S(UINTN TokenNumber, UINT16 Value);
RETURN_STATUS EFIAPI LibPcdSetBoolS(UINTN TokenNumber, BOOLEAN Value);

#define PcdToken(Name) PCD_TOKEN_##Name
#define PcdGetBool(Name) LibPcdGetBool(PcdToken(Name))
#define PcdGet8(Name) LibPcdGet8(PcdToken(Name))
#define PcdGet16(Name) LibPcdGet16(PcdToken(Name))
#define PcdSet8S(Name, Value) LibPcdSet8S(PcdToken(Name), (Value))
#define PcdSet16S(Name, Value) LibPcdSet16S(PcdToken(Name), (Value))
#define PcdSetBoolS(Name, Value) LibPcdSetBoolS(PcdToken(Name), (Value))
