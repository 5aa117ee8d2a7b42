// IpmiCmdReportSetupChangeToBmc: one event record as an OEM request with sub-function 0x0F.
#include <bmc_event/event_log.h>
#include <bmc_event/oem_ipmi_request.h>
#include <platform_support/bounded_memory.h>
#include <uefi_kit/base_memory_lib.h>
#include <uefi_kit/debug_lib.h>

// Framing, one reserved byte, then the record text.
#define EVENT_REQUEST_TEXT_OFFSET (OEM_IPMI_FRAMING_SIZE + 1)
#define EVENT_REQUEST_SIZE (EVENT_REQUEST_TEXT_OFFSET + EVENT_LOG_MAX_SENT_TEXT)
#define EVENT_RESPONSE_SIZE 4

VOID EFIAPI IpmiCmdReportSetupChangeToBmc(IN CHAR8 *Text, IN UINT8 Length) {
  UINT8 Request[EVENT_REQUEST_SIZE];
  UINT8 Response[EVENT_RESPONSE_SIZE];
  UINT8 ResponseSize;
  UINT16 StatusWord = 0;
  IPMI_INTERFACE_PROTOCOL *Ipmi = NULL;
  EFI_STATUS Status;

  Status = LocateIpmiInterface(&Ipmi);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "LocateProtocol IPMI_INTERFACE_PROTOCOL failed!\r\n"));
    return;
  }

  ZeroMem(Request, sizeof(Request));
  ZeroMem(Response, sizeof(Response));
  OemIpmiWriteFraming(Request, OEM_IPMI_SUBFUNCTION_EVENT_RECORD);
  Request[OEM_IPMI_FRAMING_SIZE] = 0x00;

  // A longer record loses its end, suffix and line feed included: the BMC takes no more.
  UINT8 Count = Length <= EVENT_LOG_MAX_SENT_TEXT ? Length : (UINT8)EVENT_LOG_MAX_SENT_TEXT;
  if (RETURN_ERROR(MemCpyS(&Request[EVENT_REQUEST_TEXT_OFFSET], EVENT_LOG_MAX_SENT_TEXT, Text, Count))) {
    DEBUG((DEBUG_ERROR, "%a:%d, MemCpyS fail\n", __func__, __LINE__));
    return;
  }

  ResponseSize = EVENT_RESPONSE_SIZE;
  Status = OemIpmiSubmit(Ipmi, Request, (UINT8)(EVENT_REQUEST_TEXT_OFFSET + Count), Response, &ResponseSize,
                         &StatusWord);
  // The transport outcome is informational only: the console's level mask drops it.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_INFO, "Report SETUP event to BMC Error\n"));
  } else {
    DEBUG((DEBUG_INFO, "Report SETUP event to BMC Success\n"));
  }
}
