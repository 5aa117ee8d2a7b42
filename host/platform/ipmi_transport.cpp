// The IPMI transport: SendCommand hands each request to the BMC model and returns its response.
// Every request is kept, including the ones the transport then fails (board transport_error or
// an injected failure), since they were handed over all the same.
#include "platform.h"

#include <algorithm>

#include "../core/service_functions.h"
#include "../services/service_call.h"

namespace boardsim {
namespace {

EFI_STATUS EFIAPI SendCommand(IPMI_INTERFACE_PROTOCOL *This, IPMI_CMD_HEADER Request, UINT8 *SendData,
                              UINT8 SendLength, UINT8 *RecvData, UINT8 *RecvLength, UINT16 *StatusCodes) {
  ServiceCall Call(SERVICE_KEY("SendCommand"), SERVICE_CALLER());
  Platform &P = Platform::Current();
  const BoardConfig &board = Call.context.board;
  RequireGuest(Call, "SendData", SendData, SendLength, GuestAccess::kRead);
  RequireGuest(Call, "RecvLength", RecvLength, GuestAccess::kWrite);
  if (RecvLength != nullptr) RequireGuest(Call, "RecvData", RecvData, *RecvLength, GuestAccess::kWrite);
  RequireGuest(Call, "StatusCodes", StatusCodes, GuestAccess::kWrite);
  if (This != &P.ipmiProtocol || (SendData == nullptr && SendLength != 0) || RecvLength == nullptr ||
      (RecvData == nullptr && *RecvLength != 0)) {
    return Call.Finish(EFI_INVALID_PARAMETER);
  }
  BmcRequest request;
  request.netfn = uint8_t(Request.NetFnLun >> 2);
  request.lun = uint8_t(Request.NetFnLun & 0x03);
  request.cmd = Request.Command;
  if (SendLength != 0) request.data.assign(SendData, SendData + SendLength);
  uint32_t number = P.bmc.Keep(request);

  auto finish = [&](EFI_STATUS status) {
    Call.context.trace.BmcRequest(Call.caller, number, status);
    return Call.Finish(status);
  };
  if (Call.injected || board.bmc.transport_error) {
    *RecvLength = 0;
    return finish(EFI_DEVICE_ERROR);
  }

  // The BMC keeps its own time, in step with the board's clock even when the host cannot read
  // that clock.
  std::vector<uint8_t> response = P.bmc.Answer(request, board.clock.time);
  for (const BmcAnswerConfig &answer : board.bmc.answers) {
    if (answer.request != number) continue;
    if (answer.completion) response.front() = *answer.completion;
    if (answer.length) response.resize(*answer.length, 0);
  }
  uint8_t completion = response.front();
  size_t copied = std::min<size_t>(response.size(), *RecvLength);
  std::copy_n(response.begin(), copied, RecvData);
  *RecvLength = uint8_t(copied);
  if (StatusCodes != nullptr) *StatusCodes = completion;
  if (copied < response.size()) return finish(EFI_BUFFER_TOO_SMALL);
  // A request the BMC refused is a failed call: the caller has no other way to learn of it.
  return finish(completion == ipmi_completion::kNormal ? EFI_SUCCESS : EFI_DEVICE_ERROR);
}

}  // namespace

void FillIpmiTransport(IPMI_INTERFACE_PROTOCOL &protocol) {
  protocol.SendCommand = SendCommand;
  RecordServiceTable(protocol);
}

}  // namespace boardsim
