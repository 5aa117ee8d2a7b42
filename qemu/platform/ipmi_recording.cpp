/*
 * Answers IPMI requests without a BMC: each one is printed as a line of hex bytes and succeeds at
 * once with an empty response.
 */
#include "ipmi_transport.h"

#include "serial_line.h"

static CHAR8 HexDigit(UINT8 Value) { return (CHAR8)(Value < 10 ? '0' + Value : 'a' + Value - 10); }

// Adds no NUL; the returned 3 moves the caller's position on. 0x2C becomes " 2c".
static UINTN PutHex(CHAR8 *Out, UINT8 Byte) {
  Out[0] = ' ';
  Out[1] = HexDigit(Byte >> 4);
  Out[2] = HexDigit(Byte & 0xF);
  return 3;
}

VOID ShowIpmiRequest(IPMI_CMD_HEADER Request, const UINT8 *Data, UINT8 Length) {
  static const CHAR8 Prefix[] = "IPMI request";
  // The longest request needs 12 prefix characters, 6 for the header bytes, a colon, 765 for 255
  // data bytes and the NUL: 785 of 786 elements.
  CHAR8 Line[sizeof(Prefix) + 3 * 2 + 1 + 3 * 255 + 1];
  UINTN At = 0;
  for (UINTN Index = 0; Prefix[Index] != 0; Index++) {
    Line[At++] = Prefix[Index];
  }
  At += PutHex(Line + At, Request.NetFnLun);
  At += PutHex(Line + At, Request.Command);
  Line[At++] = ':';
  for (UINT8 Index = 0; Data != NULL && Index < Length; Index++) {
    At += PutHex(Line + At, Data[Index]);
  }
  Line[At] = 0;
  SerialLine(Line);
}

static EFI_STATUS EFIAPI RecordingSend(IPMI_INTERFACE_PROTOCOL *This, IPMI_CMD_HEADER Request, UINT8 *SendData,
                                       UINT8 SendLength, UINT8 *RecvData, UINT8 *RecvLength,
                                       UINT16 *StatusCodes) {
  ShowIpmiRequest(Request, SendData, SendLength);
  if (RecvLength != NULL) {
    *RecvLength = 0;
  }
  if (StatusCodes != NULL) {
    *StatusCodes = 0;
  }
  return EFI_SUCCESS;
}

IPMI_INTERFACE_PROTOCOL gRecordingIpmiTransport = {RecordingSend};
