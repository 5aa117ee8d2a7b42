// Sending OEM requests to the BMC. A caller locates the transport, lays out its request with
// the framing bytes first and its sub-function data after them, and submits it:
//
//   UINT8 Request[...];
//   OemIpmiWriteFraming(Request, OEM_IPMI_SUBFUNCTION_DIMM_WIDTH);
//   ... sub-function data from offset OEM_IPMI_FRAMING_SIZE ...
//   Status = OemIpmiSubmit(Ipmi, Request, Size, Response, &ResponseSize, NULL);
#pragma once

#include <platform/ipmi_interface.h>
#include <platform/oem_ipmi.h>
#include <uefi/uefi.h>

extern EFI_GUID gIpmiInterfaceProtocolGuid;

// Locates the platform's IPMI transport. *Ipmi is NULL unless the result is a success.
EFI_STATUS EFIAPI LocateIpmiInterface(OUT IPMI_INTERFACE_PROTOCOL **Ipmi);

// Writes the manufacturer number and the sub-function into bytes 0 to 3 of Request.
VOID EFIAPI OemIpmiWriteFraming(OUT UINT8 *Request, IN UINT8 SubFunction);

// Sends Request (framed as above) with the OEM NetFn, LUN and command, and returns the
// transport's status. ResponseSize holds the response capacity on entry; StatusWord may be NULL.
EFI_STATUS EFIAPI OemIpmiSubmit(IN IPMI_INTERFACE_PROTOCOL *Ipmi, IN UINT8 *Request, IN UINT8 RequestSize,
                                OUT UINT8 *Response, IN OUT UINT8 *ResponseSize,
                                OUT UINT16 *StatusWord OPTIONAL);
