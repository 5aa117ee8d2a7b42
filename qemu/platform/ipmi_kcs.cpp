// KCS system interface (IPMI v2.0, section 9): the request goes out byte by byte through the
// data and command registers, following the interface's state bits; the response comes back
// the same way. Only X64 QEMU has a KCS device; on AArch64 this transport answers
// EFI_UNSUPPORTED and the platform driver installs the recording one instead.
#include "ipmi_transport.h"

#include "io_port.h"

#if defined(__x86_64__)
// QEMU's isa-ipmi-kcs default: data at 0xCA2, status (read) and command (write) at 0xCA3.
#define KCS_DATA_PORT 0xCA2
#define KCS_STATUS_PORT 0xCA3

#define KCS_STATUS_OBF 0x01
#define KCS_STATUS_IBF 0x02
#define KCS_STATE(Status) ((Status) >> 6)
#define KCS_STATE_IDLE 0
#define KCS_STATE_READ 1
#define KCS_STATE_WRITE 2

#define KCS_WRITE_START 0x61
#define KCS_WRITE_END 0x62
#define KCS_READ 0x68

// Polls are bounded: the BMC simulator answers in well under a second; each poll is an I/O
// exit to QEMU, several microseconds.
#define KCS_POLL_LIMIT 2000000u

static BOOLEAN WaitInputEmpty(UINT8 *Status) {
  for (UINT32 Poll = 0; Poll < KCS_POLL_LIMIT; Poll++) {
    *Status = In8(KCS_STATUS_PORT);
    if ((*Status & KCS_STATUS_IBF) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

static BOOLEAN WaitOutputFull(VOID) {
  for (UINT32 Poll = 0; Poll < KCS_POLL_LIMIT; Poll++) {
    if ((In8(KCS_STATUS_PORT) & KCS_STATUS_OBF) != 0) {
      return TRUE;
    }
  }
  return FALSE;
}

static VOID ClearOutput(UINT8 Status) {
  if ((Status & KCS_STATUS_OBF) != 0) {
    (VOID) In8(KCS_DATA_PORT);
  }
}

// Write phase: WRITE_START, all bytes but the last, WRITE_END, the last byte.
static EFI_STATUS KcsWrite(const UINT8 *Bytes, UINTN Count) {
  UINT8 Status;
  if (!WaitInputEmpty(&Status)) {
    return EFI_TIMEOUT;
  }
  ClearOutput(Status);
  Out8(KCS_STATUS_PORT, KCS_WRITE_START);
  for (UINTN Index = 0; Index < Count; Index++) {
    if (!WaitInputEmpty(&Status)) {
      return EFI_TIMEOUT;
    }
    if (KCS_STATE(Status) != KCS_STATE_WRITE) {
      return EFI_DEVICE_ERROR;
    }
    ClearOutput(Status);
    if (Index + 1 == Count) {
      Out8(KCS_STATUS_PORT, KCS_WRITE_END);
      if (!WaitInputEmpty(&Status)) {
        return EFI_TIMEOUT;
      }
      if (KCS_STATE(Status) != KCS_STATE_WRITE) {
        return EFI_DEVICE_ERROR;
      }
      ClearOutput(Status);
    }
    Out8(KCS_DATA_PORT, Bytes[Index]);
  }
  return EFI_SUCCESS;
}

// Read phase: one byte per READ request while the interface is in the read state, then the
// dummy byte that ends the transfer in the idle state.
static EFI_STATUS KcsRead(UINT8 *Bytes, UINTN Capacity, UINTN *Count) {
  *Count = 0;
  while (TRUE) {
    UINT8 Status;
    if (!WaitInputEmpty(&Status)) {
      return EFI_TIMEOUT;
    }
    UINT8 State = KCS_STATE(Status);
    if (State != KCS_STATE_READ && State != KCS_STATE_IDLE) {
      return EFI_DEVICE_ERROR;
    }
    if (!WaitOutputFull()) {
      return EFI_TIMEOUT;
    }
    UINT8 Byte = In8(KCS_DATA_PORT);
    if (State == KCS_STATE_IDLE) {
      return EFI_SUCCESS;
    }
    if (*Count < Capacity) {
      Bytes[*Count] = Byte;
    }
    (*Count)++;
    Out8(KCS_DATA_PORT, KCS_READ);
  }
}

static EFI_STATUS EFIAPI KcsSend(IPMI_INTERFACE_PROTOCOL *This, IPMI_CMD_HEADER Request, UINT8 *SendData,
                                 UINT8 SendLength, UINT8 *RecvData, UINT8 *RecvLength, UINT16 *StatusCodes) {
  ShowIpmiRequest(Request, SendData, SendLength);
  UINT8 Message[2 + 255];
  Message[0] = Request.NetFnLun;
  Message[1] = Request.Command;
  for (UINTN Index = 0; Index < SendLength; Index++) {
    Message[2 + Index] = SendData[Index];
  }
  EFI_STATUS Status = KcsWrite(Message, 2 + (UINTN)SendLength);
  UINT8 Response[3 + 255];
  UINTN Received = 0;
  if (!EFI_ERROR(Status)) {
    Status = KcsRead(Response, sizeof(Response), &Received);
  }
  if (!EFI_ERROR(Status) && Received < 3) {
    Status = EFI_DEVICE_ERROR;
  }
  // The response: NetFn/LUN, command, completion code, data. The caller gets the completion
  // code as its status word and the data alone.
  UINT8 Completion = EFI_ERROR(Status) ? 0xFF : Response[2];
  if (StatusCodes != NULL) {
    *StatusCodes = Completion;
  }
  if (RecvLength != NULL) {
    UINTN Data = EFI_ERROR(Status) ? 0 : Received - 3;
    if (Data > *RecvLength) {
      Data = *RecvLength;
    }
    for (UINTN Index = 0; RecvData != NULL && Index < Data; Index++) {
      RecvData[Index] = Response[3 + Index];
    }
    *RecvLength = (UINT8)Data;
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return Completion == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}
#else
static EFI_STATUS EFIAPI KcsSend(IPMI_INTERFACE_PROTOCOL *, IPMI_CMD_HEADER, UINT8 *, UINT8, UINT8 *, UINT8 *,
                                 UINT16 *) {
  return EFI_UNSUPPORTED;
}
#endif

IPMI_INTERFACE_PROTOCOL gKcsIpmiTransport = {KcsSend};
