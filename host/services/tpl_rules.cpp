/*
 * Two rules about task priority levels are kept here: a service has a highest level it may be
 * called at, and an image must return at the level it was called at. ServiceKey looks up a
 * service's limit once, and the gate reports a call above it as a finding, which does not fail the
 * boot. A level left changed is a fault, and is put back.
 */
#include "tpl_rules.h"

#include <string>

#include "service_context.h"

namespace boardsim {
namespace {

struct TplRule {
  std::string_view service;
  EFI_TPL highest;
};

// From UEFI's "TPL Restrictions" table; "< TPL_CALLBACK" is TPL_APPLICATION, "< TPL_HIGH_LEVEL"
// is TPL_NOTIFY.
constexpr TplRule kRules[] = {
    {"AllocatePages", TPL_NOTIFY},
    {"FreePages", TPL_NOTIFY},
    {"GetMemoryMap", TPL_NOTIFY},
    {"AllocatePool", TPL_NOTIFY},
    {"FreePool", TPL_NOTIFY},
    {"CreateEvent", TPL_NOTIFY},
    {"CreateEventEx", TPL_NOTIFY},
    {"CloseEvent", TPL_NOTIFY},
    {"CheckEvent", TPL_NOTIFY},
    {"SetTimer", TPL_NOTIFY},
    {"WaitForEvent", TPL_APPLICATION},
    {"InstallProtocolInterface", TPL_NOTIFY},
    {"ReinstallProtocolInterface", TPL_NOTIFY},
    {"UninstallProtocolInterface", TPL_NOTIFY},
    {"HandleProtocol", TPL_NOTIFY},
    {"RegisterProtocolNotify", TPL_NOTIFY},
    {"LocateHandle", TPL_NOTIFY},
    {"LocateDevicePath", TPL_NOTIFY},
    {"InstallConfigurationTable", TPL_NOTIFY},
    {"OpenProtocol", TPL_NOTIFY},
    {"CloseProtocol", TPL_NOTIFY},
    {"OpenProtocolInformation", TPL_NOTIFY},
    {"ProtocolsPerHandle", TPL_NOTIFY},
    {"LocateHandleBuffer", TPL_NOTIFY},
    {"LocateProtocol", TPL_NOTIFY},
    {"InstallMultipleProtocolInterfaces", TPL_NOTIFY},
    {"UninstallMultipleProtocolInterfaces", TPL_NOTIFY},
    {"ConnectController", TPL_CALLBACK},
    {"DisconnectController", TPL_CALLBACK},
    {"LoadImage", TPL_APPLICATION},
    {"StartImage", TPL_APPLICATION},
    {"UnloadImage", TPL_CALLBACK},
    {"Exit", TPL_CALLBACK},
    {"ExitBootServices", TPL_APPLICATION},
    {"SetWatchdogTimer", TPL_CALLBACK},
    {"GetVariable", TPL_CALLBACK},
    {"GetNextVariableName", TPL_CALLBACK},
    {"SetVariable", TPL_CALLBACK},
    {"QueryVariableInfo", TPL_CALLBACK},
    {"GetTime", TPL_CALLBACK},
    {"SetTime", TPL_CALLBACK},
    {"GetWakeupTime", TPL_CALLBACK},
    {"SetWakeupTime", TPL_CALLBACK},
    {"UpdateCapsule", TPL_CALLBACK},
    {"QueryCapsuleCapabilities", TPL_CALLBACK},
};

const char *TplName(EFI_TPL tpl) {
  // The levels are numbers with gaps, so code may run at one without a name: 10 lies between
  // TPL_CALLBACK, 8, and TPL_NOTIFY, 16.
  switch (tpl) {
    case TPL_APPLICATION: return "TPL_APPLICATION";
    case TPL_CALLBACK: return "TPL_CALLBACK";
    case TPL_NOTIFY: return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL: return "TPL_HIGH_LEVEL";
    default: return "a level between";
  }
}

}  // namespace

EFI_TPL HighestTplFor(std::string_view service) {
  for (const TplRule &rule : kRules) {
    if (rule.service == service) return rule.highest;
  }
  // Services without a rule, ConvertPointer for one, get the top level, so a call at any named
  // level passes.
  return TPL_HIGH_LEVEL;
}

void ReportServiceTpl(ServiceContext &services, const char *service, EFI_TPL highest, int16_t caller) {
  EFI_TPL current = services.events.current();
  // The gate tests this before it calls; repeated here, an allowed level adds no finding whoever
  // calls.
  if (current <= highest) return;
  // AddFinding drops repeats, so a loop of the same call leaves one entry.
  services.AddFinding("tpl", caller,
                      std::string(service) + " called at " + TplName(current) + "; UEFI allows it up to " +
                         TplName(highest));
}

void CheckTplKept(ServiceContext &services, int16_t image, EFI_TPL calledAt) {
  EFI_TPL now = services.events.current();
  if (now == calledAt) return;
  services.AddFault("tpl", image,
                    services.ImageName(image) + " returned at " + TplName(now) + " after it was called at " +
                        TplName(calledAt));
  // The two directions need different calls: called at 8 and back at 16, the level is restored to
  // 8; back at 4, it is raised to 8. Without this, later code would run at the level the image
  // left.
  if (now > calledAt) {
    services.events.Restore(calledAt);
  } else {
    services.events.Raise(calledAt);
  }
}

}  // namespace boardsim
