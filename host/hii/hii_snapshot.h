// The HII database as the setup browser saw it: every published package list, with the
// variables its varstores read, taken when setup was entered.
#pragma once

#include <string>
#include <vector>

#include "../services/variables.h"
#include "hii_services.h"
#include "package_list.h"

namespace boardsim {

struct HiiSnapshot {
  bool taken = false;
  std::vector<hii::PackageList> lists;  // in the order they were published
  std::vector<int16_t> publishers;       // for each list, the image that published it; -1: the platform
  VariableStore variables;               // the variables as they stood then
};

HiiSnapshot TakeHiiSnapshot(const HiiServices &hii, const VariableStore &variables);

}  // namespace boardsim
