#include "hii_snapshot.h"

#include "../core/machine.h"

namespace boardsim {

HiiSnapshot TakeHiiSnapshot(Machine &machine) {
  HiiSnapshot snapshot;
  snapshot.taken = true;
  for (const hii::HiiRecord *record : machine.hii.database.Live()) snapshot.lists.push_back(record->list);
  snapshot.variables = machine.variables;
  return snapshot;
}

std::vector<hii::FormsetPage> SnapshotPages(const HiiSnapshot &snapshot, const std::string &language) {
  std::vector<hii::FormsetPage> pages;
  hii::VariableReader read = hii::ReadVariablesFrom(snapshot.variables);
  for (const hii::PackageList &list : snapshot.lists) {
    for (hii::FormsetPage &page : hii::BrowseFormsets(list, language, read)) pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace boardsim
