// IPMI_INTERFACE_PROTOCOL: the platform's transport to its BMC, installed by another driver of
// the platform. Only its first member, SendCommand, is used by this system.
#pragma once

#include <uefi/base.h>

#define IPMI_INTERFACE_PROTOCOL_GUID \
  { 0xa37e200e, 0xda90, 0x473b, { 0x8b, 0xb5, 0x1d, 0x7b, 0x11, 0xba, 0x32, 0x33 } }

// Command header, passed by value: byte 0 holds NetFn in bits 7..2 and LUN in bits 1..0,
// byte 1 the command. Read as a little-endian 16-bit value, the OEM header is 0x92C0.
typedef struct {
  UINT8 NetFnLun;
  UINT8 Command;
} IPMI_CMD_HEADER;
static_assert(sizeof(IPMI_CMD_HEADER) == 2, "the command header is two bytes");
static_assert(offsetof(IPMI_CMD_HEADER, Command) == 1, "the command is byte 1");

#define IPMI_NETFN_LUN(NetFn, Lun) ((UINT8)((((NetFn) & 0x3F) << 2) | ((Lun) & 0x03)))

typedef struct _IPMI_INTERFACE_PROTOCOL IPMI_INTERFACE_PROTOCOL;

// Sends one request and waits for its response.
//   SendData, SendLength     the request data and its size in bytes
//   RecvData, RecvLength     the response buffer; *RecvLength is its capacity on entry and the
//                            count of bytes received on return
//   StatusCodes              optional (NULL allowed): a 16-bit status word of the transport
// Success is judged by EFI_ERROR of the result only.
typedef EFI_STATUS(EFIAPI *IPMI_SEND_COMMAND)(IPMI_INTERFACE_PROTOCOL *This, IPMI_CMD_HEADER Request,
                                              UINT8 *SendData, UINT8 SendLength, UINT8 *RecvData,
                                              UINT8 *RecvLength, UINT16 *StatusCodes);

struct _IPMI_INTERFACE_PROTOCOL {
  IPMI_SEND_COMMAND SendCommand;
};
static_assert(offsetof(IPMI_INTERFACE_PROTOCOL, SendCommand) == 0, "SendCommand is the first member");
