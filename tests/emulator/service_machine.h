// A machine with no drivers, for calling its services straight through the tables.
#pragma once

#include <gtest/gtest.h>

#include "core/machine.h"
#include "scenario.h"

namespace boardsim::testing {

class ServiceMachine : public ::testing::Test {
 protected:
  BoardConfig board = Board("[boot]\norder = []\nunload = []\n");
  VariableStore variables;
  std::string console;
  Machine machine{board, TestImageCache(), variables, console};
  EFI_BOOT_SERVICES &bs = machine.bootServices;
  EFI_RUNTIME_SERVICES &rt = machine.runtimeServices;
};

}  // namespace boardsim::testing
