// The BMC model's request decoder: any request the transport could be handed, answered and
// listed the way `boardsim sel` lists the event log.
#include <cstddef>
#include <cstdint>

#include "platform/bmc.h"
#include "report/sel_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  boardsim::Bmc bmc;
  boardsim::ClockTime now;
  // Several requests per input, so that a report can follow an earlier one: each is a length
  // byte, the NetFn/LUN byte and the command byte, then its data.
  size_t at = 0;
  while (at + 3 <= size) {
    size_t length = data[at];
    boardsim::BmcRequest request;
    request.netfn = uint8_t(data[at + 1] >> 2);
    request.lun = uint8_t(data[at + 1] & 3);
    request.cmd = data[at + 2];
    at += 3;
    size_t take = length < size - at ? length : size - at;
    request.data.assign(data + at, data + at + take);
    at += take;
    bmc.Keep(request);
    std::vector<uint8_t> response = bmc.Answer(request, now);
    if (response.empty()) __builtin_trap();  // every answer starts with a completion code
  }
  (void)boardsim::SelListing(bmc.log());
  return 0;
}
