// The port's capacity line, in decimal gigabytes or terabytes with one decimal, e.g. "500.1 GB".
#include <uefi_kit/debug_lib.h>
#include <uefi_kit/hii_lib.h>
#include <uefi_kit/memory_allocation_lib.h>
#include <uefi_kit/print_lib.h>

#include "page_string_ids.h"
#include "sata_port_page.h"

// Turns a drive's IDENTIFY data into the capacity text shown for port 0 or 1. UpdateSataVolume
// owns the text buffer, CapacityInMegabytes reduces the sector count to megabytes, and
// ConvertVolumeUnit picks the unit and writes the text into that buffer. A failed allocation or
// conversion ends the update before HiiSetString, so the port's line is left alone.
#define VOLUME_TEXT_BYTES 512
#define MEGABYTES_PER_TERABYTE 1000000u
#define MEGABYTES_PER_GIGABYTE 1000u
#define ATA_DEFAULT_SECTOR_BYTES 512u

// VolumeString must have room for VOLUME_TEXT_BYTES, the size passed to the print calls. An error
// return can leave it partly written, so the caller has to discard it.
EFI_STATUS ConvertVolumeUnit(UINT32 Megabytes, CHAR16 *VolumeString) {
  CHAR16 *TempString = (CHAR16 *)AllocateZeroPool(VOLUME_TEXT_BYTES);
  if (TempString == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Allocate TempString failed!!!\n", __func__, __LINE__));
    return EFI_OUT_OF_RESOURCES;
  }
  const CHAR16 *Unit;
  UINT32 Integer;
  UINT32 Tenths;
  if (Megabytes > MEGABYTES_PER_TERABYTE) {
    Unit = u"TB";
    Integer = Megabytes / MEGABYTES_PER_TERABYTE;
    // The tenths are cut off, not rounded: 1999999 megabytes give 1 and 9, hence "1.9 TB".
    Tenths = ((Megabytes / 1000) % 1000) / 100;
  } else {
    Unit = u"GB";
    Integer = Megabytes / MEGABYTES_PER_GIGABYTE;
    Tenths = (Megabytes % 1000) / 100;
  }

  // Five digits are enough in either unit: Integer is at most 1000 in gigabytes and, as Megabytes
  // has 32 bits, at most 4294 in terabytes.
  EFI_STATUS Status = UnicodeValueToStringS(VolumeString, VOLUME_TEXT_BYTES, LEFT_JUSTIFY, Integer, 5);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]UnicodeValueToStringS failed!!! Status:%r\n", __func__, __LINE__, Status));
    FreePool(TempString);
    return Status;
  }
  Status = UnicodeValueToStringS(TempString, VOLUME_TEXT_BYTES, LEFT_JUSTIFY | PREFIX_ZERO, Tenths, 1);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "[%a][%d]UnicodeValueToStringS failed!!! Status:%r\n", __func__, __LINE__, Status));
    FreePool(TempString);
    return Status;
  }
  // The integer text is printed from the buffer that receives the result; it stays in place.
  if (UnicodeSPrint(VolumeString, VOLUME_TEXT_BYTES, u"%s.%s %s", VolumeString, TempString, Unit) == 0) {
    DEBUG((DEBUG_ERROR, "[%a][%d]UnicodeSPrintS fail!!!\n", __func__, __LINE__));
    Status = EFI_INVALID_PARAMETER;
  }
  FreePool(TempString);
  return Status;
}

// Sector count and logical sector size as IDENTIFY states them, multiplied out in decimal
// megabytes: the division by 1000 comes first, and the result keeps its low 32 bits.
static UINT32 CapacityInMegabytes(CONST ATA_IDENTIFY_DATA *IdentifyData) {
  UINT64 Sectors;
  // The Lo/Hi pair below holds at most 32 bits, so a drive with 48-bit addressing has its count
  // put together from four words, lowest first.
  if ((IdentifyData->CommandSetSupported83 & ATA_COMMAND_SET_48BIT_ADDRESS) != 0) {
    Sectors = (UINT64)IdentifyData->MaximumLbaFor48Bit[0] | ((UINT64)IdentifyData->MaximumLbaFor48Bit[1] << 16) |
              ((UINT64)IdentifyData->MaximumLbaFor48Bit[2] << 32) |
              ((UINT64)IdentifyData->MaximumLbaFor48Bit[3] << 48);
  } else {
    Sectors = (UINT64)IdentifyData->UserAddressableSectorsLo | ((UINT64)IdentifyData->UserAddressableSectorsHi << 16);
  }
  UINT32 SectorBytes = ATA_DEFAULT_SECTOR_BYTES;
  UINT16 SectorInfo = IdentifyData->PhysicalLogicalSectorInfo;
  // The sector size fields count only when the validity bits match and the long-sector flag is
  // set; otherwise 512 bytes stands.
  if ((SectorInfo & ATA_SECTOR_INFO_VALID_MASK) == ATA_SECTOR_INFO_VALID &&
      (SectorInfo & ATA_SECTOR_INFO_LONG_LOGICAL) != 0) {
    // The size is stated in 16-bit words: 2048 words make 4096 bytes.
    UINT32 Words = (UINT32)IdentifyData->LogicalSectorSizeLo | ((UINT32)IdentifyData->LogicalSectorSizeHi << 16);
    SectorBytes = Words * 2;
  }
  // For 976773168 sectors of 512 bytes the steps give 976773, 500107776 and 500107 megabytes,
  // shown as "500.1 GB".
  return (UINT32)(((Sectors / 1000) * SectorBytes) / 1000);
}

VOID UpdateSataVolume(CONST ATA_IDENTIFY_DATA *IdentifyData, UINT32 PortIndex) {
  CHAR16 *VolumeString = (CHAR16 *)AllocateZeroPool(VOLUME_TEXT_BYTES);
  if (VolumeString == NULL) {
    DEBUG((DEBUG_ERROR, "[%a][%d]Allocate VolumeString failed!!!\n", __func__, __LINE__));
    return;
  }
  // A packet device reports no capacity: its line keeps what it shows.
  if ((IdentifyData->Config & ATA_CONFIG_PACKET_DEVICE) != 0) {
    FreePool(VolumeString);
    return;
  }
  EFI_STATUS Status = ConvertVolumeUnit(CapacityInMegabytes(IdentifyData), VolumeString);
  if (EFI_ERROR(Status)) {
    FreePool(VolumeString);
    DEBUG((DEBUG_ERROR, "[%a][%d]ConvertVolumeUnit failed!!! Status:%r\n", __func__, __LINE__, Status));
    return;
  }
  DEBUG((DEBUG_ERROR, "[%a][%d]VolumeString:%s\n", __func__, __LINE__, VolumeString));
  // With a higher PortIndex the text is built and logged, but no line changes.
  if (PortIndex == 0) {
    HiiSetString(mHiiHandle, STR_SATA_PORT0_VOLUME, VolumeString, NULL);
  } else if (PortIndex == 1) {
    HiiSetString(mHiiHandle, STR_SATA_PORT1_VOLUME, VolumeString, NULL);
  }
  FreePool(VolumeString);
}
