#include "text_screen.h"

#include <string>
#include <vector>

#include "glyph_cells.h"

namespace boardsim::hii {

TextScreen::TextScreen(ConsoleColor fg, ConsoleColor bg) {
  for (auto &row : cells_) {
    for (auto &cell : row) cell = {u' ', false, false, fg, bg};
  }
}

void TextScreen::Fill(int row, int column, int count, char16_t glyph, ConsoleColor fg, ConsoleColor bg) {
  if (row < 0 || row >= kRows) return;
  for (int c = column; c < column + count && c < kColumns; c++) {
    if (c >= 0) cells_[size_t(row)][size_t(c)] = {glyph, false, false, fg, bg};
  }
}

int TextScreen::Write(int row, int column, std::u16string_view text, ConsoleColor fg, ConsoleColor bg, int end) {
  if (row < 0 || row >= kRows) return column;
  if (end > kColumns) end = kColumns;
  for (const Glyph &glyph : LayOutGlyphs(text)) {
    int width = glyph.wide ? 2 : 1;
    if (column + width > end) break;
    cells_[size_t(row)][size_t(column)] = {glyph.ch, glyph.wide, false, fg, bg};
    if (glyph.wide) cells_[size_t(row)][size_t(column + 1)] = {u' ', false, true, fg, bg};
    column += width;
  }
  return column;
}

int TextScreen::WriteWrapped(int row, int column, std::u16string_view text, ConsoleColor fg, ConsoleColor bg,
                             int end, int lastRow) {
  // Lay out once, then break the glyph run into rows of the available width, carrying the
  // wide/narrow state over as control characters.
  std::vector<Glyph> glyphs = LayOutGlyphs(text);
  int rows = 0;
  size_t next = 0;
  do {
    // As many glyphs as fit; when that cuts a word, break after the last space instead.
    size_t stop = next;
    for (int used = 0; stop < glyphs.size(); stop++) {
      used += glyphs[stop].wide ? 2 : 1;
      if (column + used > end) break;
    }
    if (stop == next) break;  // a glyph wider than the column: give up rather than loop
    size_t resume = stop;
    if (stop < glyphs.size() && glyphs[stop].ch != u' ') {
      for (size_t space = stop; space > next + 1; space--) {
        if (glyphs[space - 1].ch == u' ') {
          stop = space - 1;
          resume = space;
          break;
        }
      }
    } else if (stop < glyphs.size()) {
      resume = stop + 1;
    }
    if (row + rows > lastRow) break;
    std::u16string line;
    for (size_t i = next; i < stop; i++) {
      line.push_back(glyphs[i].wide ? char16_t(0xFFF1) : char16_t(0xFFF0));
      line.push_back(glyphs[i].ch);
    }
    Write(row + rows, column, line, fg, bg, end);
    rows++;
    next = resume;
  } while (next < glyphs.size());
  return rows;
}

}  // namespace boardsim::hii
