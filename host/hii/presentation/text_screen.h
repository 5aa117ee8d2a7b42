// An 80 x 25 text console screen: each cell holds a glyph with foreground and background
// colours; a wide glyph fills its cell and the next one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace boardsim::hii {

// The sixteen colours of a UEFI text console.
enum class ConsoleColor : uint8_t {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite
};

struct ScreenCell {
  char16_t glyph = u' ';
  bool wide = false;          // this glyph also covers the next cell
  bool continuation = false;  // right half of the wide glyph in the cell before
  ConsoleColor fg = ConsoleColor::kBlack;
  ConsoleColor bg = ConsoleColor::kLightGray;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen(ConsoleColor fg, ConsoleColor bg);

  // Writes a string value from (row, column), stopping before `end` (a wide glyph that would
  // straddle `end` is not drawn). Returns the column after the last glyph written.
  int Write(int row, int column, std::u16string_view text, ConsoleColor fg, ConsoleColor bg, int end);
  // Writes as many rows as the text needs, breaking it at the column `end`; returns rows used.
  int WriteWrapped(int row, int column, std::u16string_view text, ConsoleColor fg, ConsoleColor bg, int end,
                   int lastRow);
  void Fill(int row, int column, int count, char16_t glyph, ConsoleColor fg, ConsoleColor bg);

  const ScreenCell &At(int row, int column) const { return cells_[size_t(row)][size_t(column)]; }

 private:
  std::array<std::array<ScreenCell, kColumns>, kRows> cells_;
};

}  // namespace boardsim::hii
