/*
 * Draws text screens as SVG by computing a pixel position for each cell from fixed cell sizes.
 * ScreensSvg sizes the picture, then stacks the screens downwards, with DrawScreen adding three
 * layers for each: backgrounds, frame lines and glyphs. SVG paints in document order, so that
 * sequence keeps the backgrounds from covering the rest. Lines and glyphs are collected in maps
 * keyed by colour, which gives one element or group per colour in a stable order.
 */
#include "page_svg.h"

#include <cmath>
#include <map>

#include "glyph_cells.h"
#include "page_text.h"

namespace boardsim::hii {
namespace {

constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;
constexpr int kFontSize = 16;
constexpr int kBaseline = 15;  // from the top of a cell
// Used only to centre a glyph: the cell is 10 wide, so a narrow glyph starts 0.2 from its left
// edge.
constexpr double kNarrowAdvance = 9.6;  // a monospace glyph at kFontSize
constexpr int kCaptionHeight = 28;
constexpr int kMargin = 16;
constexpr int kScreenWidth = TextScreen::kColumns * kCellWidth;
constexpr int kScreenHeight = TextScreen::kRows * kCellHeight;

// The colour's numeric value is the index, so it must lie in 0 to 15 and the enumeration must keep
// the order of this table.
const char *Rgb(ConsoleColor color) {
  static const char *kPalette[] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                   "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                   "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  return kPalette[int(color)];
}

// Arms of a box-drawing character: left, right, up, down.
struct Arms {
  bool left, right, up, down;
};

// Returns false and leaves the arms untouched for other characters. DrawScreen uses the result
// twice, to draw these characters as lines and to leave them out of the glyph layer.
bool BoxArms(char16_t glyph, Arms &arms) {
  switch (glyph) {
  case u'\u2500': arms = {true, true, false, false}; return true;
  case u'\u2502': arms = {false, false, true, true}; return true;
  case u'\u250C': arms = {false, true, false, true}; return true;
  case u'\u2510': arms = {true, false, false, true}; return true;
  case u'\u2514': arms = {false, true, true, false}; return true;
  case u'\u2518': arms = {true, false, true, false}; return true;
  case u'\u251C': arms = {false, true, true, true}; return true;
  case u'\u2524': arms = {true, false, true, true}; return true;
  case u'\u252C': arms = {true, true, false, true}; return true;
  case u'\u2534': arms = {true, true, true, false}; return true;
  case u'\u253C': arms = {true, true, true, true}; return true;
  default: return false;
  }
}

// These characters would otherwise be read as markup and break the document.
std::string Escaped(char16_t glyph) {
  switch (glyph) {
  case u'&': return "&amp;";
  case u'<': return "&lt;";
  case u'>': return "&gt;";
  default: return Utf8(std::u16string_view(&glyph, 1));
  }
}

// Every coordinate is a whole number of tenths of a pixel (and never negative): written with one
// decimal, or none when it is whole.
std::string Number(double value) {
  // Working in rounded tenths avoids binary fractions in the output: 16.2 becomes 162 tenths and
  // prints as 16.2, while 18.0 prints as 18.
  long tenths = std::lround(value * 10);
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text;
}

void DrawScreen(std::string &out, const TextScreen &screen, int top) {
  // Backgrounds, in runs of one colour per row.
  for (int row = 0; row < TextScreen::kRows; row++) {
    for (int column = 0; column < TextScreen::kColumns;) {
      ConsoleColor bg = screen.At(row, column).bg;
      // The first comparison is of the cell with itself, so a run has at least one cell and the
      // outer loop advances.
      int end = column;
      while (end < TextScreen::kColumns && screen.At(row, end).bg == bg) end++;
      out += "<rect x=\"" + std::to_string(kMargin + column * kCellWidth) + "\" y=\"" +
             std::to_string(top + row * kCellHeight) + "\" width=\"" + std::to_string((end - column) * kCellWidth) +
             "\" height=\"" + std::to_string(kCellHeight) + "\" fill=\"" + Rgb(bg) + "\"/>\n";
      column = end;
    }
  }
  // Frame lines, one path per colour.
  std::map<ConsoleColor, std::string> lines;
  for (int row = 0; row < TextScreen::kRows; row++) {
    for (int column = 0; column < TextScreen::kColumns; column++) {
      const ScreenCell &cell = screen.At(row, column);
      Arms arms;
      if (!BoxArms(cell.glyph, arms)) continue;
      // The centre of the cell; in column 0 this is 16 + 5 = 21.
      double cx = kMargin + column * kCellWidth + kCellWidth / 2.0;
      double cy = top + row * kCellHeight + kCellHeight / 2.0;
      std::string &path = lines[cell.fg];
      auto arm = [&](double x, double y) {
        // Each arm is a separate stroke from the centre to the edge of the cell. The right arm in
        // column 0 ends at x = 26, where the left arm of column 1 also ends, so neighbouring lines
        // meet without a gap.
        path += "M" + Number(cx) + " " + Number(cy) + "L" + Number(x) + " " + Number(y);
      };
      if (arms.left) arm(cx - kCellWidth / 2.0, cy);
      if (arms.right) arm(cx + kCellWidth / 2.0, cy);
      if (arms.up) arm(cx, cy - kCellHeight / 2.0);
      if (arms.down) arm(cx, cy + kCellHeight / 2.0);
    }
  }
  for (const auto &[color, path] : lines) {
    out += "<path d=\"" + path + "\" stroke=\"" + Rgb(color) + "\" stroke-width=\"2\" fill=\"none\"/>\n";
  }
  // Glyphs, each placed on its own in the middle of its cell(s): viewers differ in how they
  // space a run of text, and the console grid must hold whatever the font.
  std::map<ConsoleColor, std::string> glyphs;
  for (int row = 0; row < TextScreen::kRows; row++) {
    for (int column = 0; column < TextScreen::kColumns; column++) {
      const ScreenCell &cell = screen.At(row, column);
      Arms arms;
      // The second cell of a wide glyph is covered by the first, and spaces need nothing beyond
      // the background.
      if (cell.continuation || cell.glyph == u' ' || BoxArms(cell.glyph, arms)) continue;
      double cellWidth = cell.wide ? 2 * kCellWidth : kCellWidth;
      // The space given comes from the cell, but the glyph's own width from its character. A
      // narrow glyph in a wide cell is shifted by (20 - 9.6) / 2 = 5.2, and a wide one in a narrow
      // cell by -3, which the margin keeps from going negative even in column 0.
      double advance = TerminalWide(cell.glyph) ? kFontSize : kNarrowAdvance;
      glyphs[cell.fg] += "<text x=\"" + Number(kMargin + column * kCellWidth + (cellWidth - advance) / 2) +
                         "\" y=\"" + std::to_string(top + row * kCellHeight + kBaseline) + "\">" +
                         Escaped(cell.glyph) + "</text>";
    }
  }
  for (const auto &[color, text] : glyphs) {
    out += "<g fill=\"" + std::string(Rgb(color)) + "\">" + text + "</g>\n";
  }
}

}  // namespace

std::string PageCaption(const FormsetPage &page) {
  std::u16string shown;
  // Going through the glyph layout drops the width controls and other control codes, which have no
  // place in a caption.
  for (const Glyph &glyph : LayOutGlyphs(page.title)) shown.push_back(glyph.ch);
  return Utf8(shown) + " (" + PrintableTag(page.language) + ")";
}

std::string ScreensSvg(const std::vector<CaptionedScreen> &screens) {
  int width = kScreenWidth + 2 * kMargin;
  int height = kMargin;
  // Must add up the same steps as the drawing loop below, or the last screen is cut off or
  // followed by empty space.
  for (const auto &screen : screens) height += (screen.caption.empty() ? 0 : kCaptionHeight) + kScreenHeight + kMargin;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\"\n";
  out += "     font-family=\"'DejaVu Sans Mono', 'Noto Sans Mono CJK SC', 'Noto Sans CJK SC', "
         "'WenQuanYi Zen Hei Mono', monospace\" font-size=\"" +
         std::to_string(kFontSize) + "\" xml:space=\"preserve\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#303030\"/>\n";
  int top = kMargin;
  for (const auto &screen : screens) {
    if (!screen.caption.empty()) {
      std::string caption;
      // Works byte by byte on UTF-8: bytes of multi-byte characters are 0x80 or higher, so they
      // cannot be mistaken for the two escaped characters.
      for (char c : screen.caption) caption += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
      // The baseline sits 18 pixels into the 28-pixel caption strip, leaving room below for
      // descenders.
      out += "<text x=\"" + std::to_string(kMargin) + "\" y=\"" + std::to_string(top + 18) +
             "\" fill=\"#E0E0E0\" font-family=\"'DejaVu Sans', sans-serif\" font-size=\"15\">" + caption +
             "</text>\n";
      top += kCaptionHeight;
    }
    DrawScreen(out, screen.screen, top);
    top += kScreenHeight + kMargin;
  }
  out += "</svg>\n";
  return out;
}

}  // namespace boardsim::hii
