#include "page_text.h"

#include "glyph_cells.h"

namespace boardsim::hii {
namespace {

constexpr char16_t kGrayedMark = u'\u2591';

void AppendUtf8(std::string &out, char16_t c) {
  // UCS-2 has no surrogate pairs, and U+FFFE and U+FFFF are no characters: each becomes U+FFFD,
  // so that what comes out is always UTF-8 a reader takes.
  if ((c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

int AnsiColor(ConsoleColor color) {
  static const int kCodes[] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  return kCodes[int(color)];
}

bool RowIsGrayed(const TextScreen &screen, int row) {
  for (int column = 0; column < TextScreen::kColumns; column++) {
    const ScreenCell &cell = screen.At(row, column);
    if (cell.fg == ConsoleColor::kDarkGray && cell.glyph != u' ') return true;
  }
  return false;
}

}  // namespace

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) AppendUtf8(out, c);
  return out;
}

std::string PrintableTag(std::string_view tag) {
  std::string shown;
  for (char c : tag) shown.push_back(c > ' ' && c < 0x7F ? c : '?');
  return shown;
}

std::string ScreenText(const TextScreen &screen, bool ansi) {
  std::string out;
  bool anyGrayed = false;
  for (int row = 0; row < TextScreen::kRows; row++) {
    bool grayed = !ansi && RowIsGrayed(screen, row);
    anyGrayed = anyGrayed || grayed;
    int fg = -1, bg = -1;
    for (int column = 0; column < TextScreen::kColumns; column++) {
      const ScreenCell &cell = screen.At(row, column);
      if (cell.continuation) continue;
      if (ansi && (AnsiColor(cell.fg) != fg || AnsiColor(cell.bg) + 10 != bg)) {
        fg = AnsiColor(cell.fg);
        bg = AnsiColor(cell.bg) + 10;
        out += "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
      }
      char16_t glyph = grayed && column == 1 ? kGrayedMark : cell.glyph;
      if (!cell.wide && TerminalWide(glyph)) glyph = u'?';  // cannot be shown in one column
      AppendUtf8(out, glyph);
      // A wide cell holding a glyph the terminal draws narrow gets its second column as a space.
      if (cell.wide && !TerminalWide(glyph)) out.push_back(' ');
    }
    if (ansi) out += "\x1b[0m";
    out.push_back('\n');
  }
  if (anyGrayed) out += Utf8(std::u16string(1, kGrayedMark)) + " grayed out\n";
  return out;
}

}  // namespace boardsim::hii
