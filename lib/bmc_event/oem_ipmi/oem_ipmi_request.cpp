/*
 * Finds the platform's IPMI transport through the boot services and sends it OEM requests whose
 * framing bytes are already in place. The NetFn, LUN and command travel in a separate header, so
 * the request buffer holds only the framing and the sub-function data.
 */
#include <bmc_event/oem_ipmi_request.h>
#include <uefi_kit/services.h>

EFI_GUID gIpmiInterfaceProtocolGuid = IPMI_INTERFACE_PROTOCOL_GUID;

EFI_STATUS EFIAPI LocateIpmiInterface(OUT IPMI_INTERFACE_PROTOCOL **Ipmi) {
  *Ipmi = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gIpmiInterfaceProtocolGuid, NULL, (VOID **)Ipmi);
  // Clears the pointer again, because the failed lookup was handed the caller's own variable to
  // write to.
  if (EFI_ERROR(Status)) {
    *Ipmi = NULL;
    return Status;
  }
  // A success without an interface would be called through a NULL pointer.
  return *Ipmi == NULL ? EFI_NOT_FOUND : Status;
}

VOID EFIAPI OemIpmiWriteFraming(OUT UINT8 *Request, IN UINT8 SubFunction) {
  Request[0] = OEM_IPMI_MANUFACTURER_BYTE0;
  Request[1] = OEM_IPMI_MANUFACTURER_BYTE1;
  Request[2] = OEM_IPMI_MANUFACTURER_BYTE2;
  Request[OEM_IPMI_SUBFUNCTION_OFFSET] = SubFunction;
}

EFI_STATUS EFIAPI OemIpmiSubmit(IN IPMI_INTERFACE_PROTOCOL *Ipmi, IN UINT8 *Request, IN UINT8 RequestSize,
                                OUT UINT8 *Response, IN OUT UINT8 *ResponseSize,
                                OUT UINT16 *StatusWord OPTIONAL) {
  IPMI_CMD_HEADER Header;
  Header.NetFnLun = IPMI_NETFN_LUN(OEM_IPMI_NETFN, OEM_IPMI_LUN);
  Header.Command = OEM_IPMI_COMMAND;
  return Ipmi->SendCommand(Ipmi, Header, Request, RequestSize, Response, ResponseSize, StatusWord);
}
