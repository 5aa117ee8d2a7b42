// UEFI's TPL restrictions: the highest task priority level at which each boot and runtime
// service may be called.
#pragma once

#include <cstdint>
#include <string_view>

#include <uefi/system_table.h>

namespace boardsim {

class ServiceContext;

// The highest level the service allows; TPL_HIGH_LEVEL for a service without a restriction
// (protocol members, which UEFI's table does not list).
EFI_TPL HighestTplFor(std::string_view service);

// Records a "tpl" finding when the service is called above `highest`, its highest level.
// Findings do not fail a boot: they name calls that work in this emulator but that firmware
// may refuse or that may break what runs below them.
void ReportServiceTpl(ServiceContext &services, const char *service, EFI_TPL highest, int16_t caller);

// Firmware code (an entry point, an unload function, a notify function) must return at the
// level it was called at; one that does not is a fault, and the level is put back, as the DXE
// core does.
void CheckTplKept(ServiceContext &services, int16_t image, EFI_TPL calledAt);

}  // namespace boardsim
