// Tells the BMC the data width of every fitted DIMM, with its socket, BMC channel and slot.
#include "dimm_bus_report.h"

#include <bmc_event/oem_ipmi_request.h>
#include <memory_map_hob/memory_map_lookup.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>

#define DIMM_RECORD_SIZE 4
#define DIMM_COUNT_OFFSET OEM_IPMI_FRAMING_SIZE
#define DIMM_RECORDS_OFFSET (DIMM_COUNT_OFFSET + 1)
#define DIMM_REQUEST_BUFFER_SIZE 261  // room for 64 records; a board has at most 48 DIMMs
#define DIMM_RESPONSE_BUFFER_SIZE 255

static_assert(DIMM_RECORDS_OFFSET + MEMORY_MAP_SOCKETS * MEMORY_MAP_CHANNELS_PER_SOCKET *
                                        MEMORY_MAP_SLOTS_PER_CHANNEL * DIMM_RECORD_SIZE <=
                  DIMM_REQUEST_BUFFER_SIZE,
              "every DIMM a HOB can describe fits in the request");

// Walks sockets, channels and slots in ascending order and appends one 4-byte record per fitted
// DIMM behind the framing and count byte.
EFI_STATUS EFIAPI SendDimmWidthReport(IPMI_INTERFACE_PROTOCOL *Ipmi, const MEMORY_MAP_HOB_DATA *MemoryMap) {
  UINT8 Response[DIMM_RESPONSE_BUFFER_SIZE];
  UINT8 ResponseSize = sizeof(Response);
  UINT8 Request[DIMM_REQUEST_BUFFER_SIZE];
  ZeroMem(Response, sizeof(Response));
  ZeroMem(Request, sizeof(Request));
  OemIpmiWriteFraming(Request, OEM_IPMI_SUBFUNCTION_DIMM_WIDTH);

  // Read once for the loop bound; the call also refreshes the platform's four-channel flag.
  UINT8 Channels = GetMemoryChannelCount();
  UINT8 Count = 0;
  for (UINT8 Socket = 0; Socket < MEMORY_MAP_SOCKETS; Socket++) {
    for (UINT8 Channel = 0; Channel < Channels; Channel++) {
      const MEMORY_CHANNEL_INFO *Info = &MemoryMap->Channel[Socket][Channel];
      if (Info->Present == 0) {
        continue;
      }
      // Mapped only for present channels and once for all their slots, since each lookup reads the
      // board type again.
      UINT8 BmcChannel = MapChannelForBmc(Channel);
      for (UINT8 Slot = 0; Slot < MEMORY_MAP_SLOTS_PER_CHANNEL; Slot++) {
        if (Info->Dimm[Slot].Present == 0) {
          continue;
        }
        // Indexing by Count rather than by slot position keeps the records contiguous when
        // channels or slots are empty.
        UINT8 *Record = &Request[DIMM_RECORDS_OFFSET + Count * DIMM_RECORD_SIZE];
        Record[0] = Info->Dimm[Slot].DataWidth;
        // Socket goes in the high nibble, BMC channel in the low one: socket 1 with BMC channel 4
        // gives 0x14.
        Record[1] = (UINT8)((Socket << 4) | BmcChannel);
        Record[2] = Slot;
        Record[3] = 0;
        Count++;
      }
    }
  }
  // The total is known only after the scan; with no DIMM fitted, a request with count 0 is still
  // sent.
  Request[DIMM_COUNT_OFFSET] = Count;
  DEBUG((DEBUG_ERROR, "DIMM width report count:%d\n", Count));
  // The length must fit in 8 bits: 48 DIMMs take 192 bytes plus the records offset.
  return OemIpmiSubmit(Ipmi, Request, (UINT8)(DIMM_RECORDS_OFFSET + Count * DIMM_RECORD_SIZE), Response,
                       &ResponseSize, NULL);
}

// Looks up the IPMI interface, then the HOB, and returns the first failure, including a failed
// send, as the image's status.
EFI_STATUS EFIAPI DimmBusReportEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  IPMI_INTERFACE_PROTOCOL *Ipmi;
  EFI_STATUS Status = LocateIpmiInterface(&Ipmi);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Locate IPMI protocol for dimm width report failed!%r\n", Status));
    return Status;
  }
  const MEMORY_MAP_HOB_DATA *MemoryMap = FindMemoryMapHobData();
  if (MemoryMap == NULL) {
    DEBUG((DEBUG_ERROR, "Could not get MemoryMap Guid hob\n"));
    return EFI_NOT_FOUND;
  }
  Status = SendDimmWidthReport(Ipmi, MemoryMap);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Report DIMM width to BMC failed!%r\n", Status));
  }
  return Status;
}
