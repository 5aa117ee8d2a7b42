// An emulated machine with no images, serving firmware code that a fuzz target links directly:
// the kit's boot-services and HII pointers lead to the machine's own services, whose accounting
// then tells whether the code under test left anything behind.
#pragma once

#include <string>

#include <uefi_kit/hii_services_lib.h>
#include <uefi_kit/services.h>

#include "machine/machine.h"

struct EmulatedServices {
  // Enough for the calls one input makes; a boot-sized trace would cost more than the input.
  static constexpr size_t kTraceEvents = 256;

  boardsim::BoardConfig board;
  boardsim::ImageCache images{""};
  boardsim::PersistentState state;
  boardsim::Machine machine{board, images, state, kTraceEvents};

  EmulatedServices() {
    UefiBootServicesTableLibConstructor(nullptr, &machine.systemTable);
    UefiHiiServicesLibConstructor(nullptr, &machine.systemTable);
  }

  // No emulator fault, nothing freed twice and no pool block still allocated.
  bool LeftClean() const {
    if (!machine.faults.empty() || machine.pool.doubleFrees() != 0) return false;
    for (const boardsim::PoolBlock *block : machine.pool.Blocks()) {
      if (block->live) return false;
    }
    return true;
  }
};
