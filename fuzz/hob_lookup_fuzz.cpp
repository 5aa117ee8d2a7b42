// The HOB list lookup the memory-map readers use: GetFirstGuidHob over a list whose HOBs come
// from the input, then FindMemoryMapHobData and a read of every byte it hands out. The list
// is framed as the platform frames it: a hand-off HOB that records where the list ends, the
// input, and the end-of-list HOB, in a buffer of exactly that size.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include <memory_map_hob/memory_map_lookup.h>
#include <uefi/hob.h>
#include <uefi/system_table.h>
#include <uefi_kit/hob_lib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t total = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + size + sizeof(EFI_HOB_GENERIC_HEADER);
  std::unique_ptr<uint8_t[]> list(new uint8_t[total]);
  uint8_t *end = list.get() + sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + size;

  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof(handoff), 0};
  handoff.EfiEndOfHobList = reinterpret_cast<uintptr_t>(end);
  memcpy(list.get(), &handoff, sizeof(handoff));
  if (size != 0) memcpy(list.get() + sizeof(handoff), data, size);
  EFI_HOB_GENERIC_HEADER last = {EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  memcpy(end, &last, sizeof(last));

  EFI_CONFIGURATION_TABLE table = {EFI_HOB_LIST_GUID, list.get()};
  EFI_SYSTEM_TABLE system{};
  system.NumberOfTableEntries = 1;
  system.ConfigurationTable = &table;
  HobLibConstructor(nullptr, &system);

  const MEMORY_MAP_HOB_DATA *memoryMap = FindMemoryMapHobData();
  if (memoryMap != nullptr) {
    volatile uint8_t sum = 0;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(memoryMap);
    for (size_t i = 0; i < sizeof(MEMORY_MAP_HOB_DATA); i++) sum = uint8_t(sum + bytes[i]);
  }
  return 0;
}
