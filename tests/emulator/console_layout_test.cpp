// Console cells: wide runs take two cells a character, the terminal text keeps every cell one
// column, and the SVG places each glyph on its cell.
#include <gtest/gtest.h>

#include <regex>

#include "hii/presentation/glyph_cells.h"
#include "hii/presentation/page_svg.h"
#include "hii/presentation/page_text.h"
#include "hii/presentation/setup_screen.h"

namespace boardsim::hii {
namespace {

struct LayoutCase {
  const char *name;
  std::u16string text;
  int columns;
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

const LayoutCase kLayouts[] = {
    {"Narrow", u"SATA Port 0", 11},
    {"WideRun", u"\uFFF1\u5BB9\u91CF\uFFF0", 4},
    {"AsciiInsideWideRunIsWide", u"SATA\uFFF1\u7AEF\u53E30\uFFF0", 4 + 6},
    {"BracketsInsideWideRun", u"\uFFF1[\u672A\u8FDE\u63A5]\uFFF0", 10},
    {"RunLeftOpenStaysWide", u"\uFFF1ab", 4},
    {"ControlsTakeNoCell", u"\uFFF0\uFFF0x\uFFF1\uFFF0y", 2},
    // C1 controls (U+009B is a terminal's CSI) never reach a cell, so never a terminal either.
    {"C0AndC1ControlsTakeNoCell", u"a\u001B[2J\u0085\u009B\u007Fb", 5},
    {"Empty", u"", 0},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, CountsCells) { EXPECT_EQ(GlyphColumns(GetParam().text), GetParam().columns); }

INSTANTIATE_TEST_SUITE_P(Hii, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// Terminal columns of a UTF-8 line (wide East Asian characters take two).
int TerminalColumns(const std::string &line) {
  int columns = 0;
  for (size_t i = 0; i < line.size();) {
    unsigned char byte = static_cast<unsigned char>(line[i]);
    char16_t code;
    if (byte < 0x80) {
      code = byte;
      i += 1;
    } else if (byte < 0xE0) {
      code = char16_t((byte & 0x1F) << 6 | (line[i + 1] & 0x3F));
      i += 2;
    } else {
      code = char16_t((byte & 0x0F) << 12 | (line[i + 1] & 0x3F) << 6 | (line[i + 2] & 0x3F));
      i += 3;
    }
    columns += TerminalWide(code) ? 2 : 1;
  }
  return columns;
}

FormsetPage ChinesePage(bool grayed) {
  FormsetPage page;
  page.title = u"SATA\uFFF1\u4FE1\u606F\uFFF0";
  page.help = u"\uFFF1\u677F\u8F7D\uFFF0SATA\uFFF1\u4FE1\u606F\uFFF0";
  page.language = "zh-Hans";
  page.statements = {
      {StatementKind::kText, u"SATA\uFFF1\u7AEF\u53E3\u0030\uFFF0", u"DISK-01", u"", grayed},
      {StatementKind::kText, u"\uFFF1\u5BB9\u91CF\uFFF0", u"500.1 GB", u"", grayed},
      {StatementKind::kSubtitle, u"", u"", u"", grayed},
      {StatementKind::kText, u"SATA\uFFF1\u7AEF\u53E3\u0031\uFFF0", u"\uFFF1[\u672A\u8FDE\u63A5]\uFFF0", u"", grayed},
  };
  return page;
}

TEST(ConsoleLayout, EveryTerminalLineIsEightyColumns) {
  std::string text = ScreenText(ComposeSetupScreen(ChinesePage(false)), false);
  size_t lines = 0;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, lines++) {
    EXPECT_EQ(TerminalColumns(text.substr(start, end - start)), TextScreen::kColumns) << text.substr(start, end - start);
  }
  EXPECT_EQ(lines, size_t(TextScreen::kRows));
}

TEST(ConsoleLayout, ValuesStartInOneColumnWhateverThePromptWidth) {
  TextScreen screen = ComposeSetupScreen(ChinesePage(false));
  // "SATA端口0": four narrow cells, then three wide glyphs of two cells each.
  EXPECT_EQ(screen.At(2, 6).glyph, u'\u7AEF');
  EXPECT_TRUE(screen.At(2, 7).continuation);
  EXPECT_EQ(screen.At(2, 10).glyph, u'0');
  EXPECT_TRUE(screen.At(2, 10).wide);
  EXPECT_EQ(screen.At(2, 28).glyph, u'D');
  EXPECT_EQ(screen.At(3, 28).glyph, u'5');
  EXPECT_EQ(screen.At(5, 28).glyph, u'[');
  EXPECT_TRUE(screen.At(5, 28).wide);
}

TEST(ConsoleLayout, GrayedRowsAreDarkGrayAndMarkedInPlainText) {
  TextScreen screen = ComposeSetupScreen(ChinesePage(true));
  EXPECT_EQ(screen.At(2, 28).fg, ConsoleColor::kDarkGray);
  std::string text = ScreenText(screen, false);
  EXPECT_NE(text.find("\u2591SATA"), std::string::npos);
  EXPECT_NE(text.find("\u2591 grayed out"), std::string::npos);
  EXPECT_EQ(ScreenText(ComposeSetupScreen(ChinesePage(false)), false).find("\u2591"), std::string::npos);
}

TEST(ConsoleLayout, LongTextBreaksAtSpacesWithinItsColumn) {
  TextScreen screen(ConsoleColor::kBlack, ConsoleColor::kLightGray);
  int rows = screen.WriteWrapped(0, 0, u"Onboard SATA Information", ConsoleColor::kBlack, ConsoleColor::kLightGray, 14, 5);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(screen.At(0, 0).glyph, u'O');
  EXPECT_EQ(screen.At(0, 12).glyph, u' ');  // "Onboard SATA" ends before it
  EXPECT_EQ(screen.At(1, 0).glyph, u'I');
  // A word longer than the column is cut, not dropped.
  TextScreen narrow(ConsoleColor::kBlack, ConsoleColor::kLightGray);
  EXPECT_EQ(narrow.WriteWrapped(0, 0, u"ABCDEFGHIJ", ConsoleColor::kBlack, ConsoleColor::kLightGray, 4, 5), 3);
  EXPECT_EQ(narrow.At(2, 1).glyph, u'J');
}

TEST(ConsoleLayout, SvgPlacesEachGlyphOnItsCell) {
  std::string svg = ScreensSvg({{"SATA (zh-Hans)", ComposeSetupScreen(ChinesePage(false))}});
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Row 2 sits below the margin (16) and the caption (28): its baseline is 44 + 2 * 20 + 15.
  // The wide glyph at column 6: margin 16 + 6 cells of 10 + (20 - 16) / 2.
  EXPECT_NE(svg.find("<text x=\"78\" y=\"99\">\u7AEF</text>"), std::string::npos);
  // The narrow 'D' of the value at column 28: 16 + 280 + (10 - 9.6) / 2.
  EXPECT_NE(svg.find("<text x=\"296.2\" y=\"99\">D</text>"), std::string::npos);
  // Markup characters in texts are escaped.
  EXPECT_NE(svg.find("\">&lt;</text>"), std::string::npos);
  EXPECT_EQ(svg.find("><</text>"), std::string::npos);
}

// Strings come from firmware and may hold any 16-bit value: the UTF-8 written for them must still
// be UTF-8 a terminal, a JSON reader and an XML reader take.
TEST(ConsoleLayout, CodeUnitsThatAreNoCharacterBecomeReplacementCharacters) {
  const struct {
    std::u16string text;
    std::string utf8;
  } kCases[] = {
      {u"A\u00E9\u7AEF", "A\u00E9\u7AEF"},
      {std::u16string{u'x', char16_t(0xD800), u'y'}, "x\uFFFDy"},  // lone high surrogate
      {std::u16string{char16_t(0xDC00)}, "\uFFFD"},                 // lone low surrogate
      {std::u16string{char16_t(0xFFFE), char16_t(0xFFFF)}, "\uFFFD\uFFFD"},
      {u"\uFFF1\u4FE1\uFFF0", "\uFFF1\u4FE1\uFFF0"},  // the width controls are kept
  };
  for (const auto &c : kCases) EXPECT_EQ(Utf8(c.text), c.utf8);
}

TEST(ConsoleLayout, LanguageTagsShowOnlyPrintableAscii) {
  FormsetPage page = ChinesePage(false);
  page.language = "zh-\x1B[31m\xFFHans";
  EXPECT_EQ(PageCaption(page), "SATA\u4FE1\u606F (zh-?[31m?Hans)");
  EXPECT_EQ(PrintableTag("en-US"), "en-US");
}

}  // namespace
}  // namespace boardsim::hii
