#include "fw_cfg.h"

#include "io_port.h"

#include <uefi_kit/io_lib.h>

#define FW_CFG_SIGNATURE 0x0000  // the four bytes "QEMU"
#define FW_CFG_FILE_DIR 0x0019   // BE32 count, then one FW_CFG_FILE per file
#define FW_CFG_NAME_SIZE 56

#if defined(__x86_64__)
#define FW_CFG_SELECTOR_PORT 0x510
#define FW_CFG_DATA_PORT 0x511

static VOID Select(UINT16 Item) { Out16(FW_CFG_SELECTOR_PORT, Item); }
static UINT8 ReadByte(VOID) { return In8(FW_CFG_DATA_PORT); }
#else
#define FW_CFG_MMIO_DATA 0x09020000ULL
#define FW_CFG_MMIO_SELECTOR (FW_CFG_MMIO_DATA + 8)

// The MMIO selector register is big endian.
static VOID Select(UINT16 Item) { MmioWrite16(FW_CFG_MMIO_SELECTOR, (UINT16)((Item >> 8) | (Item << 8))); }
static UINT8 ReadByte(VOID) { return MmioRead8(FW_CFG_MMIO_DATA); }
#endif

// Each read of the data register returns the next byte of the selected item.
static UINT32 ReadBigEndian(UINTN Bytes) {
  UINT32 Value = 0;
  for (UINTN Index = 0; Index < Bytes; Index++) {
    Value = (Value << 8) | ReadByte();
  }
  return Value;
}

static BOOLEAN DevicePresent(VOID) {
  Select(FW_CFG_SIGNATURE);
  return ReadBigEndian(4) == (((UINT32)'Q' << 24) | ((UINT32)'E' << 16) | ((UINT32)'M' << 8) | 'U');
}

// Reads one directory entry's name and whether it is NAME; always consumes the whole entry.
static BOOLEAN EntryNamed(const CHAR8 *Name) {
  BOOLEAN Same = TRUE;
  BOOLEAN Ended = FALSE;
  for (UINTN Index = 0; Index < FW_CFG_NAME_SIZE; Index++) {
    CHAR8 Char = (CHAR8)ReadByte();
    if (!Ended && Char != Name[Index]) {
      Same = FALSE;
    }
    Ended = Ended || Name[Index] == 0;
  }
  return Same && Ended;
}

EFI_STATUS FwCfgReadFile(const CHAR8 *Name, volatile UINT8 *Buffer, UINT32 Size) {
  if (!DevicePresent()) {
    return EFI_NOT_FOUND;
  }
  Select(FW_CFG_FILE_DIR);
  UINT32 Count = ReadBigEndian(4);
  for (UINT32 Entry = 0; Entry < Count; Entry++) {
    UINT32 FileSize = ReadBigEndian(4);
    UINT16 Item = (UINT16)ReadBigEndian(2);
    (VOID) ReadBigEndian(2);  // reserved
    if (!EntryNamed(Name)) {
      continue;
    }
    if (FileSize != Size) {
      return EFI_BAD_BUFFER_SIZE;
    }
    Select(Item);
    for (UINT32 Index = 0; Index < Size; Index++) {
      Buffer[Index] = ReadByte();
    }
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}
