// The 512 bytes an ATA device returns for IDENTIFY DEVICE, as 256 little-endian 16-bit words.
// Only the words this platform reads are named; the rest keep their places.
#pragma once

#include "base.h"

#pragma pack(push, 1)
typedef struct {
  UINT16 Config;                       // word 0: bit 15 set for a packet (ATAPI) device
  UINT16 Reserved1To9[9];
  UINT16 SerialNumber[10];             // words 10-19
  UINT16 Reserved20To22[3];
  UINT16 FirmwareRevision[4];          // words 23-26
  UINT8 ModelName[40];                 // words 27-46: two characters a word, first in the high byte
  UINT16 Reserved47To48[2];
  UINT16 Capabilities49;               // word 49: bit 9 LBA supported
  UINT16 Reserved50To59[10];
  UINT16 UserAddressableSectorsLo;     // word 60: 28-bit sector count, low half
  UINT16 UserAddressableSectorsHi;     // word 61
  UINT16 Reserved62To82[21];
  UINT16 CommandSetSupported83;        // word 83: bit 10 48-bit addressing; bits 15:14 = 01 valid
  UINT16 Reserved84To85[2];
  UINT16 CommandSetEnabled86;          // word 86: bit 10 48-bit addressing enabled
  UINT16 Reserved87To99[13];
  UINT16 MaximumLbaFor48Bit[4];        // words 100-103: 48-bit sector count, lowest word first
  UINT16 Reserved104To105[2];
  UINT16 PhysicalLogicalSectorInfo;    // word 106: bits 15:14 = 01 valid; bit 12 long logical sector
  UINT16 Reserved107To116[10];
  UINT16 LogicalSectorSizeLo;          // word 117: logical sector size in 16-bit words, low half
  UINT16 LogicalSectorSizeHi;          // word 118
  UINT16 Reserved119To255[137];
} ATA_IDENTIFY_DATA;
#pragma pack(pop)

#define ATA_CONFIG_PACKET_DEVICE BIT15
#define ATA_COMMAND_SET_48BIT_ADDRESS BIT10
#define ATA_SECTOR_INFO_VALID_MASK 0xC000u
#define ATA_SECTOR_INFO_VALID 0x4000u
#define ATA_SECTOR_INFO_LONG_LOGICAL BIT12

static_assert(sizeof(ATA_IDENTIFY_DATA) == 512);
static_assert(offsetof(ATA_IDENTIFY_DATA, SerialNumber) == 2 * 10);
static_assert(offsetof(ATA_IDENTIFY_DATA, ModelName) == 2 * 27);
static_assert(offsetof(ATA_IDENTIFY_DATA, Capabilities49) == 2 * 49);
static_assert(offsetof(ATA_IDENTIFY_DATA, UserAddressableSectorsLo) == 2 * 60);
static_assert(offsetof(ATA_IDENTIFY_DATA, CommandSetSupported83) == 2 * 83);
static_assert(offsetof(ATA_IDENTIFY_DATA, CommandSetEnabled86) == 2 * 86);
static_assert(offsetof(ATA_IDENTIFY_DATA, MaximumLbaFor48Bit) == 2 * 100);
static_assert(offsetof(ATA_IDENTIFY_DATA, PhysicalLogicalSectorInfo) == 2 * 106);
static_assert(offsetof(ATA_IDENTIFY_DATA, LogicalSectorSizeLo) == 2 * 117);
