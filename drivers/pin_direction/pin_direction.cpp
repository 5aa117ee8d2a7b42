// Sets the direction of the GPIO lines that the board with the LTE module needs.
#include "pin_direction.h"

#include <platform/board_port.h>
#include <platform_support/board_id.h>
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/io_lib.h>

#define PIN_DIRECTION_BOARD_TYPE 0x13

#define CONTROL_WORD_CLEAR_MASK 0x1000u  // bit 12
#define DIRECTION_WORD_CLEAR_MASK 0x1u   // bit 0
#define DIRECTION_WORD_SET_MASK 0x2u     // bit 1

EFI_STATUS EFIAPI PinDirectionEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (GetBoardType() != PIN_DIRECTION_BOARD_TYPE) {
    return EFI_UNSUPPORTED;
  }
  MmioWrite32(GPIO_CONTROL_WORD, MmioRead32(GPIO_CONTROL_WORD) & ~CONTROL_WORD_CLEAR_MASK);
  // Two separate read-modify-writes: the hardware sees bit 0 drop before bit 1 rises.
  MmioWrite32(GPIO_DIRECTION_WORD, MmioRead32(GPIO_DIRECTION_WORD) & ~DIRECTION_WORD_CLEAR_MASK);
  MmioWrite32(GPIO_DIRECTION_WORD, MmioRead32(GPIO_DIRECTION_WORD) | DIRECTION_WORD_SET_MASK);
  DEBUG((DEBUG_ERROR, "Set GPIO direction finished.\n"));
  return EFI_SUCCESS;
}
