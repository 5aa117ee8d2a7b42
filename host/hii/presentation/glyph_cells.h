// How a text console lays out a string value: each character takes one cell, or two while a
// WIDE_CHAR (0xFFF1) run is on, until NARROW_CHAR (0xFFF0) ends it. The two control characters
// and other control codes (C0, DEL and C1) take no cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace boardsim::hii {

struct Glyph {
  char16_t ch;
  bool wide;
};

std::vector<Glyph> LayOutGlyphs(std::u16string_view text);
// Cells the text takes on the console.
int GlyphColumns(std::u16string_view text);
// Whether a terminal shows the character two columns wide (East Asian wide and fullwidth).
bool TerminalWide(char16_t ch);

}  // namespace boardsim::hii
