/*
 * Claims a fixed range of RAM, clears it and writes the scenario's board values at the addresses
 * where drivers expect hardware registers. It has to run before any code that reads those
 * addresses.
 */
#include "platform_window.h"

#include "scenario_block.h"

#include <platform/board_port.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/io_lib.h>
#include <uefi_kit/services.h>

// Line status of the 16550 stand-in: transmitter empty, so console writes never wait.
#define STAND_IN_LSR_OFFSET 5
#define STAND_IN_LSR_IDLE 0x60

EFI_STATUS ReservePlatformWindow(VOID) {
  EFI_PHYSICAL_ADDRESS Base = QEMU_PLATFORM_WINDOW_BASE;
  // Reserved memory: the operating system would not reuse it either, as on the real board.
  EFI_STATUS Status = gBS->AllocatePages(AllocateAddress, EfiReservedMemoryType, QEMU_PLATFORM_WINDOW_PAGES, &Base);
  // Nothing is written unless the pages were obtained, as the range may then belong to something
  // else.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Clearing comes first, or it would wipe the values written below; whatever the scenario does
  // not set reads as zero.
  ZeroMem((VOID *)(UINTN)Base, QEMU_PLATFORM_WINDOW_SIZE);

  const volatile QEMU_SCENARIO *S = Scenario();
  MmioWrite32(PLATFORM_BOARD_TYPE, S->BoardType);
  MmioWrite32(PLATFORM_BOARD_SIGNATURE, S->BoardSignature);
  MmioWrite32(PLATFORM_CONSOLE_OUTPUT_SWITCH, S->ConsoleOutputSwitch);
  MmioWrite8(PLATFORM_CONSOLE_SETTINGS_MARKER, S->ConsoleSettingsMarker);
  MmioWrite8(PLATFORM_CONSOLE_BAUD_CODE, S->ConsoleBaudCode);
  MmioWrite8(PLATFORM_CONSOLE_DATA_BITS, S->ConsoleDataBits);
  MmioWrite8(PLATFORM_CONSOLE_STOP_BITS, S->ConsoleStopBits);
  MmioWrite32(PLATFORM_CHIP_VARIANT, S->ChipVariant);
  MmioWrite8(PLATFORM_SOCKET_HINT, S->SocketHint);
  MmioWrite32(PLATFORM_SOCKET_COUNT, S->SocketCount);
  MmioWrite32(PLATFORM_ADDRESS_WIDTH_40BIT_MARKER, S->AddressWidth40BitMarker);
  MmioWrite32(BOOT_MARKER_WORD_PRIMARY, S->BootMarkerPrimary);
  MmioWrite32(BOOT_MARKER_WORD_SECONDARY, S->BootMarkerSecondary);
  // A zero status would look like a busy transmitter to code polling it.
  MmioWrite8(UART16550_CONSOLE_BASE + STAND_IN_LSR_OFFSET, STAND_IN_LSR_IDLE);
  return EFI_SUCCESS;
}
