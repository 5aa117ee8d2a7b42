// The memory information HOB that the platform's memory initialisation leaves for DXE: per
// socket and channel the fitted DIMMs and their data width, per socket the address ranges.
#pragma once

#include <uefi/base.h>

#define OEM_MEMORY_MAP_HOB_GUID \
  { 0xf8870015, 0x6994, 0x4b98, { 0x95, 0xa2, 0xbd, 0x56, 0xda, 0x91, 0xc0, 0x7f } }

#define MEMORY_MAP_SOCKETS 3
#define MEMORY_MAP_CHANNELS_PER_SOCKET 8
#define MEMORY_MAP_SLOTS_PER_CHANNEL 2
#define MEMORY_MAP_REGIONS_PER_SOCKET 8
// The region tables of sockets 0 and 1 are the last fields read: the data must reach their end.
#define MEMORY_MAP_HOB_MIN_DATA_SIZE 0x15A0

#pragma pack(push, 1)
typedef struct {
  UINT8 Present;
  UINT8 Reserved1[0x4C];
  UINT8 DataWidth;  // recorded by the memory initialisation, passed on unchanged
  UINT8 Reserved2[0x64 - 0x4E];
} MEMORY_DIMM_INFO;

typedef struct {
  UINT8 Present;
  UINT8 Reserved1[3];
  MEMORY_DIMM_INFO Dimm[MEMORY_MAP_SLOTS_PER_CHANNEL];
  UINT8 Reserved2[4];
} MEMORY_CHANNEL_INFO;

typedef struct {
  UINT64 Base;
  UINT64 Size;
  UINT8 Reserved[16];
} MEMORY_REGION_INFO;

typedef struct {
  MEMORY_CHANNEL_INFO Channel[MEMORY_MAP_SOCKETS][MEMORY_MAP_CHANNELS_PER_SOCKET];
  UINT8 Reserved[0x20];
  MEMORY_REGION_INFO Region[2][MEMORY_MAP_REGIONS_PER_SOCKET];
} MEMORY_MAP_HOB_DATA;
#pragma pack(pop)

static_assert(sizeof(MEMORY_DIMM_INFO) == 0x64);
static_assert(offsetof(MEMORY_DIMM_INFO, DataWidth) == 0x4D);
static_assert(sizeof(MEMORY_CHANNEL_INFO) == 0xD0);
static_assert(offsetof(MEMORY_CHANNEL_INFO, Dimm) == 0x04);
static_assert(offsetof(MEMORY_CHANNEL_INFO, Dimm) + sizeof(MEMORY_DIMM_INFO) == 0x68);
static_assert(sizeof(MEMORY_REGION_INFO) == 0x20);
static_assert(offsetof(MEMORY_MAP_HOB_DATA, Channel[1][0]) == 0x680);
static_assert(offsetof(MEMORY_MAP_HOB_DATA, Channel[0][1]) == 0xD0);
static_assert(offsetof(MEMORY_MAP_HOB_DATA, Region) == 0x13A0);
static_assert(offsetof(MEMORY_MAP_HOB_DATA, Region[1][0]) == 0x14A0);
static_assert(sizeof(MEMORY_MAP_HOB_DATA) == MEMORY_MAP_HOB_MIN_DATA_SIZE);
