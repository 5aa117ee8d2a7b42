/*
 * Composes a page by painting onto an 80 x 25 cell grid: title bar, frame, statements, help text,
 * then key help. Later writes replace cells, so the text areas end short of the border lines and
 * leave them standing. The row and column constants set these areas; column ends are exclusive and
 * last rows inclusive, as TextScreen takes them.
 */
#include "setup_screen.h"

#include <algorithm>

#include "glyph_cells.h"

namespace boardsim::hii {
namespace {

constexpr int kTitleRow = 0;
constexpr int kFrameTop = 1;
constexpr int kBodyFirst = 2;
constexpr int kBodyLast = 20;
constexpr int kFooterRule = 21;
constexpr int kFooterFirst = 22;
constexpr int kFrameBottom = 24;
constexpr int kLastColumn = TextScreen::kColumns - 1;
constexpr int kDivider = 54;
constexpr int kPromptColumn = 2;
// Prompts fill columns 2 to 26 and values 28 to 52, 25 columns each, which leaves one blank column
// before the value and one before the divider.
constexpr int kPromptEnd = 27;
constexpr int kValueColumn = 28;
constexpr int kValueEnd = kDivider - 1;
constexpr int kHelpColumn = kDivider + 2;
constexpr int kHelpEnd = kLastColumn - 1;

constexpr ConsoleColor kBackground = ConsoleColor::kLightGray;
constexpr ConsoleColor kFrame = ConsoleColor::kBlue;
constexpr ConsoleColor kPrompt = ConsoleColor::kBlue;
constexpr ConsoleColor kValue = ConsoleColor::kBlack;
constexpr ConsoleColor kGrayed = ConsoleColor::kDarkGray;

void DrawFrame(TextScreen &screen) {
  // The horizontal goes down first, then the corner and joint glyphs replace it at columns 0, 54
  // and 79.
  auto rule = [&](int row, char16_t left, char16_t middle, char16_t right) {
    screen.Fill(row, 0, TextScreen::kColumns, u'\u2500', kFrame, kBackground);
    screen.Fill(row, 0, 1, left, kFrame, kBackground);
    screen.Fill(row, kDivider, 1, middle, kFrame, kBackground);
    screen.Fill(row, kLastColumn, 1, right, kFrame, kBackground);
  };
  rule(kFrameTop, u'\u250C', u'\u252C', u'\u2510');
  rule(kFooterRule, u'\u251C', u'\u2534', u'\u2524');
  // Drawn without the helper because the divider ends at the footer rule and needs no joint here.
  screen.Fill(kFrameBottom, 0, TextScreen::kColumns, u'\u2500', kFrame, kBackground);
  screen.Fill(kFrameBottom, 0, 1, u'\u2514', kFrame, kBackground);
  screen.Fill(kFrameBottom, kLastColumn, 1, u'\u2518', kFrame, kBackground);
  for (int row = kFrameTop + 1; row < kFrameBottom; row++) {
    // Verticals here would overwrite the joints just drawn on the rule.
    if (row == kFooterRule) continue;
    screen.Fill(row, 0, 1, u'\u2502', kFrame, kBackground);
    screen.Fill(row, kLastColumn, 1, u'\u2502', kFrame, kBackground);
    if (row < kFooterRule) screen.Fill(row, kDivider, 1, u'\u2502', kFrame, kBackground);
  }
}

void DrawTitle(TextScreen &screen, const std::u16string &title) {
  screen.Fill(kTitleRow, 0, TextScreen::kColumns, u' ', ConsoleColor::kWhite, ConsoleColor::kBlue);
  int width = GlyphColumns(title);
  // A title 10 columns wide starts at column 35; one of 80 or more starts at 0 and Write cuts it.
  int column = width >= TextScreen::kColumns ? 0 : (TextScreen::kColumns - width) / 2;
  screen.Write(kTitleRow, column, title, ConsoleColor::kWhite, ConsoleColor::kBlue, TextScreen::kColumns);
}

void DrawStatements(TextScreen &screen, const FormsetPage &page) {
  int row = kBodyFirst;
  for (const PageStatement &statement : page.statements) {
    if (row > kBodyLast) break;
    ConsoleColor promptColor = statement.grayed ? kGrayed : kPrompt;
    ConsoleColor valueColor = statement.grayed ? kGrayed : kValue;
    // WriteWrapped returns 0 for empty text, so starting at 1 keeps a blank statement on a row of
    // its own.
    int used = 1;
    if (statement.kind == StatementKind::kSubtitle) {
      used = std::max(used, screen.WriteWrapped(row, kPromptColumn, statement.prompt, promptColor, kBackground,
                                                kValueEnd, kBodyLast));
    } else {
      std::u16string prompt = statement.kind == StatementKind::kGoto ? u"> " + statement.prompt : statement.prompt;
      used = std::max(used, screen.WriteWrapped(row, kPromptColumn, prompt, promptColor, kBackground, kPromptEnd,
                                                kBodyLast));
      // Both columns start on the same row and the taller one decides the next: a prompt of 2 rows
      // beside a value of 1 advances by 2.
      used = std::max(used, screen.WriteWrapped(row, kValueColumn, statement.value, valueColor, kBackground,
                                                kValueEnd, kBodyLast));
    }
    row += used;
  }
}

void DrawFooter(TextScreen &screen) {
  screen.Write(kFooterFirst, kPromptColumn, u"\u2191\u2193=Move Highlight    <Enter>=Select Entry", kPrompt,
               kBackground, kLastColumn);
  screen.Write(kFooterFirst + 1, kPromptColumn, u"F1=General Help    F10=Save and Exit    Esc=Exit", kPrompt,
               kBackground, kLastColumn);
}

}  // namespace

TextScreen ComposeSetupScreen(const FormsetPage &page) {
  TextScreen screen(kValue, kBackground);
  DrawTitle(screen, page.title);
  DrawFrame(screen);
  DrawStatements(screen, page);
  screen.WriteWrapped(kBodyFirst, kHelpColumn, page.help, kValue, kBackground, kHelpEnd, kBodyLast);
  DrawFooter(screen);
  return screen;
}

}  // namespace boardsim::hii
