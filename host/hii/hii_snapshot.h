// The HII database as the setup browser saw it: every published package list, with the
// variables its varstores read, taken when setup was entered.
#pragma once

#include <string>
#include <vector>

#include "../services/variables.h"
#include "package_list.h"
#include "setup_browser.h"

namespace boardsim {

class Machine;

struct HiiSnapshot {
  bool taken = false;
  std::vector<hii::PackageList> lists;  // in the order they were published
  VariableStore variables;               // the variables as they stood then
};

HiiSnapshot TakeHiiSnapshot(Machine &machine);

// Every formset page of the snapshot, rendered in `language`.
std::vector<hii::FormsetPage> SnapshotPages(const HiiSnapshot &snapshot, const std::string &language);

}  // namespace boardsim
