// A machine with no drivers, for calling its services straight through the tables.
#pragma once

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "scenario.h"

namespace boardsim::testing {

class ServiceMachine : public ::testing::Test {
 protected:
  BoardConfig board = Board("[boot]\norder = []\nunload = []\n");
  PersistentState state;
  Machine machine{board, TestImageCache(), state};
  EFI_BOOT_SERVICES &bs = machine.bootServices;
  EFI_RUNTIME_SERVICES &rt = machine.runtimeServices;
};

}  // namespace boardsim::testing
