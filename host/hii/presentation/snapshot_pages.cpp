/*
 * Gathers the pages of all the snapshot's package lists into one vector, in list order, reading
 * question values through one shared variable reader.
 */
#include "snapshot_pages.h"

namespace boardsim {

std::vector<hii::FormsetPage> SnapshotPages(const HiiSnapshot &snapshot, const std::string &language) {
  std::vector<hii::FormsetPage> pages;
  hii::VariableReader read = hii::ReadVariablesFrom(snapshot.variables);
  for (const hii::PackageList &list : snapshot.lists) {
    for (hii::FormsetPage &page : hii::BrowseFormsets(list, language, read)) pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace boardsim
