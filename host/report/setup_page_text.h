// The rendered setup pages of a boot, as the human report shows them.
#pragma once

#include <string>

#include "../hii/hii_snapshot.h"

namespace boardsim {

// Every published formset page in en-US and in zh-Hans, each as a captioned text screen;
// a line saying so when no page was published.
std::string SetupPagesText(const HiiSnapshot &snapshot);

}  // namespace boardsim
