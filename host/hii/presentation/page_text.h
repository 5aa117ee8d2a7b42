// A setup screen as terminal text: UTF-8 lines in which every console cell is one terminal
// column, so wide glyphs line up as on the console. With ANSI colours the screen keeps its
// colours; without them a grayed-out row is marked with a shade in its left margin.
#pragma once

#include <string>
#include <string_view>

#include "text_screen.h"

namespace boardsim::hii {

std::string ScreenText(const TextScreen &screen, bool ansi);

// UTF-8 of UCS-2 text, control characters (0xFFF1, 0xFFF0) included as they are; a code unit
// that is no character (a surrogate, 0xFFFE, 0xFFFF) comes out as U+FFFD.
std::string Utf8(std::u16string_view text);

// A language tag as text to show: tags are printable ASCII, and any other byte a string
// package put in one shows as '?'.
std::string PrintableTag(std::string_view tag);

}  // namespace boardsim::hii
