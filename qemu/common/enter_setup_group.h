// The event group QemuEnterSetup signals when a scenario enters setup. The platform driver
// answers it the way the platform's setup front end does on the real board: it installs the
// setup-formset trigger (when the scenario asks for it).
#pragma once

#define QEMU_ENTER_SETUP_GROUP_GUID \
  { 0x2b9e6c4a, 0x8f31, 0x4d57, { 0xa0, 0x6e, 0x51, 0x3c, 0x9d, 0x77, 0x20, 0xe4 } }
