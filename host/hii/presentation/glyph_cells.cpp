/*
 * Splits text into glyphs with a narrow or wide flag and counts the cells they take. Width here
 * comes from the control characters in the text, whereas TerminalWide judges a character by its
 * code alone, so the two can disagree.
 */
#include "glyph_cells.h"

namespace boardsim::hii {

std::vector<Glyph> LayOutGlyphs(std::u16string_view text) {
  std::vector<Glyph> glyphs;
  bool wide = false;
  for (char16_t ch : text) {
    // Both control codes would pass the printable test below, so they are handled first. One wide
    // character between two narrow ones gives 1 + 2 + 1 = 4 columns.
    if (ch == 0xFFF1) {
      wide = true;
    } else if (ch == 0xFFF0) {
      wide = false;
    } else if (ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0)) {
      glyphs.push_back({ch, wide});
    }
  }
  return glyphs;
}

int GlyphColumns(std::u16string_view text) {
  int columns = 0;
  for (const Glyph &glyph : LayOutGlyphs(text)) columns += glyph.wide ? 2 : 1;
  return columns;
}

bool TerminalWide(char16_t ch) {
  return (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0x303E) || (ch >= 0x3041 && ch <= 0x33FF) ||
         (ch >= 0x3400 && ch <= 0x4DBF) || (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0xA000 && ch <= 0xA4CF) ||
         (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) ||
         (ch >= 0xFF00 && ch <= 0xFF60) || (ch >= 0xFFE0 && ch <= 0xFFE6);
}

}  // namespace boardsim::hii
