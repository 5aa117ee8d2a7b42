// The platform setup's main-formset protocol, present when the drivers load on a board with
// [setup] main_formset. Its formset list holds two of the setup's own formsets (one with a
// driver handle carrying a device path and configuration access, one with nothing attached)
// and its second list holds three entries; all entries are pool blocks of the platform, which
// whoever empties the lists frees.
#pragma once

#include <optional>

#include <platform/setup_formset.h>

#include "../services/service_context.h"

namespace boardsim {

struct MainFormsetPlatform {
 private:
  GuestObject<MAIN_FORMSET_PROTOCOL> protocolBox_;  // in guest memory, where drivers walk its lists

 public:
  MAIN_FORMSET_PROTOCOL &protocol = *protocolBox_;
  EFI_HANDLE handle = nullptr;
};

// Builds the protocol's two lists from platform pool; installing it is the platform's.
void BuildMainFormset(MainFormsetPlatform &setup, ServiceContext &services);

// Entries still chained into a list drivers edit; nullopt when the chain is broken: a link leads
// to memory a driver may not read, or goes round without coming back to HEAD.
std::optional<size_t> CountListEntries(const LIST_ENTRY &head, const ServiceContext &memory);

}  // namespace boardsim
