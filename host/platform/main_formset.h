// The platform setup's main-formset protocol, present when the drivers load on a board with
// [setup] main_formset. Its formset list holds two of the setup's own formsets (one with a
// driver handle carrying a device path and configuration access, one with nothing attached)
// and its second list holds three entries; all entries are pool blocks of the platform, which
// whoever empties the lists frees.
#pragma once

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

// Entries still chained into each list.
size_t CountListEntries(const LIST_ENTRY &head);

}  // namespace boardsim
