// The OEM request framing every request of this platform to its BMC shares: one NetFn and
// command, then the platform vendor's manufacturer number and a sub-function byte that says
// what the rest of the request data carries.
#pragma once

#include <uefi/base.h>

#define OEM_IPMI_NETFN 0x30
#define OEM_IPMI_LUN 0x00
#define OEM_IPMI_COMMAND 0x92

// Manufacturer number, sent least significant byte first.
#define OEM_IPMI_MANUFACTURER_ID 0x5E1A30u
#define OEM_IPMI_MANUFACTURER_BYTE0 0x30
#define OEM_IPMI_MANUFACTURER_BYTE1 0x1A
#define OEM_IPMI_MANUFACTURER_BYTE2 0x5E

// Request data offsets: manufacturer number (3 bytes), sub-function, sub-function data.
#define OEM_IPMI_SUBFUNCTION_OFFSET 3
#define OEM_IPMI_FRAMING_SIZE 4

// Sub-functions.
#define OEM_IPMI_SUBFUNCTION_EVENT_RECORD 0x0F  // a text record for the BMC event log
#define OEM_IPMI_SUBFUNCTION_DIMM_WIDTH 0x44    // the data width of every fitted DIMM
