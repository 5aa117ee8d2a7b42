// Services called above the highest level UEFI allows them: a "tpl" finding, not a fault, and
// the call is still served.
#include "service_machine.h"

namespace boardsim::testing {
namespace {

using TplRules = ServiceMachine;

// Calls each service at a chosen level and checks only what is recorded. The returned status is
// ignored, since a missing variable or protocol fails anyway.
TEST_F(TplRules, CallAboveItsLevelIsAFinding) {
  EFI_GUID vendor = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  CHAR16 name[] = u"Missing";
  // The pairs bracket a limit: GetVariable passes at TPL_CALLBACK but not at TPL_NOTIFY,
  // AllocatePool at TPL_NOTIFY but not at TPL_HIGH_LEVEL. Stall is allowed even at the highest.
  const struct {
    const char *service;
    EFI_TPL tpl;
    std::function<EFI_STATUS()> call;
    bool finding;
  } cases[] = {
      {"GetVariable", TPL_CALLBACK, [&] { UINTN size = 0; return rt.GetVariable(name, &vendor, nullptr, &size, nullptr); }, false},
      {"GetVariable", TPL_NOTIFY, [&] { UINTN size = 0; return rt.GetVariable(name, &vendor, nullptr, &size, nullptr); }, true},
      {"GetTime", TPL_NOTIFY, [&] { EFI_TIME time; return rt.GetTime(&time, nullptr); }, true},
      {"AllocatePool", TPL_NOTIFY, [&] { void *b; return bs.AllocatePool(EfiBootServicesData, 8, &b); }, false},
      {"AllocatePool", TPL_HIGH_LEVEL, [&] { void *b; return bs.AllocatePool(EfiBootServicesData, 8, &b); }, true},
      {"LocateProtocol", TPL_HIGH_LEVEL, [&] { void *i; return bs.LocateProtocol(&vendor, nullptr, &i); }, true},
      {"Stall", TPL_HIGH_LEVEL, [&] { return bs.Stall(1); }, false},
  };
  for (const auto &c : cases) {
    machine.findings.clear();
    EFI_TPL old = machine.events.Raise(c.tpl);
    c.call();
    // The level goes back before the checks, so the next case starts from the original one.
    machine.events.Restore(old);
    EXPECT_EQ(machine.findings.size(), c.finding ? 1u : 0u) << c.service << " at " << c.tpl;
    // The count above does not stop the test on failure, so the list is checked again before its
    // first entry is read.
    if (c.finding && !machine.findings.empty()) {
      EXPECT_EQ(machine.findings[0].kind, "tpl");
      // rfind with position 0 tests for a prefix, leaving the wording after it open.
      EXPECT_EQ(machine.findings[0].detail.rfind(std::string(c.service) + " called at ", 0), 0u);
    }
    EXPECT_TRUE(machine.faults.empty()) << c.service;
  }
}

}  // namespace
}  // namespace boardsim::testing
