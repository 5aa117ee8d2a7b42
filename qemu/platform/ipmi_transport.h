// The IPMI transport a platform installs for its drivers, in two QEMU forms.
#pragma once

#include <platform/ipmi_interface.h>

// X64: a KCS system interface at QEMU's isa-ipmi-kcs I/O ports, to the BMC simulator behind
// QEMU's ipmi-bmc-extern. Every request is also printed on the console.
extern IPMI_INTERFACE_PROTOCOL gKcsIpmiTransport;

// Any architecture: no BMC; every request is printed on the console as
// "IPMI request NN CC: data..." and answered with success and no data.
extern IPMI_INTERFACE_PROTOCOL gRecordingIpmiTransport;

// Prints one request on the console (shared by both transports).
VOID ShowIpmiRequest(IPMI_CMD_HEADER Request, const UINT8 *Data, UINT8 Length);
