// The setup browser's screen for one formset page: a title bar, a framed body with the
// statements on the left (prompt, then value) and the page's help on the right, and the key help
// at the bottom. Grayed-out statements are drawn in dark gray.
#pragma once

#include "setup_browser.h"
#include "text_screen.h"

namespace boardsim::hii {

TextScreen ComposeSetupScreen(const FormsetPage &page);

}  // namespace boardsim::hii
