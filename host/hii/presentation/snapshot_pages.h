// The setup pages of an HII snapshot, as the browser shows them.
#pragma once

#include <string>
#include <vector>

#include "../hii_snapshot.h"
#include "setup_browser.h"

namespace boardsim {

// Every formset page of the snapshot, rendered in `language`.
std::vector<hii::FormsetPage> SnapshotPages(const HiiSnapshot &snapshot, const std::string &language);

}  // namespace boardsim
