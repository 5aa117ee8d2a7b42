// Setup screens as an SVG picture, each cell placed on the console's grid: narrow glyphs one
// cell wide, wide glyphs two, box-drawing characters drawn as lines so the frame joins up
// whatever font the viewer has. Several screens are stacked with their captions.
#pragma once

#include <string>
#include <vector>

#include "setup_browser.h"
#include "text_screen.h"

namespace boardsim::hii {

struct CaptionedScreen {
  std::string caption;  // UTF-8, shown above the screen; may be empty
  TextScreen screen;
};

std::string ScreensSvg(const std::vector<CaptionedScreen> &screens);

// A page's caption: its title as the console shows it, and the language of its strings.
std::string PageCaption(const FormsetPage &page);

}  // namespace boardsim::hii
