// What each driver must do when one service call it makes fails: the console line its
// failure handling prints and the status it reports. The sweep holds every injected failure
// against this table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace boardsim {

enum class DriverOutcome : uint8_t {
  kAny,           // the failure happens after the entry point returned (a notification)
  kSuccess,       // the driver carries on and its entry point returns EFI_SUCCESS
  kFailedStatus,  // the entry point returns the status of the failed call
  kError,         // the entry point returns some error status
};

struct FaultExpectation {
  const char *driver;
  const char *service;
  uint32_t ordinal;       // which call of the service by this driver within one boot; 0: every one
  const char *message;    // console text the failure leaves, "%r" for the failed status; "" none
  bool silent;            // no console line appears that a clean boot does not print
  DriverOutcome outcome;
  // An emulator fault kind that is the documented consequence of this failure, not a fault of
  // the driver ("unload": an image that could not register its unload function refuses it).
  const char *consequence = "";
};

using FaultExpectations = std::span<const FaultExpectation>;

// The shipped drivers' table.
FaultExpectations DriverFaultExpectations();

// The row for the ordinal-th call of a service made by a driver, or nullptr when the table has
// none.
const FaultExpectation *FindFaultExpectation(FaultExpectations table, const std::string &driver,
                                             const std::string &service, uint32_t ordinal);

}  // namespace boardsim
