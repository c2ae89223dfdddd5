// The bytes around the frames: how the terminal is handed back to the shell.
#include "console/terminal_frames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vterm_screen.hpp"

namespace {

using console::BelowCursor;
using console::Cell;
using console::ChangedRun;
using console::kColumns;
using console::kMaxRewrittenGap;
using console::kRows;
using console::Screen;
using console::TerminalPosition;
using testing_support::VtermScreen;

constexpr std::uint8_t kMagentaOnBlack = 0x05;
constexpr int kTextRows = 23;

// The last screen of a run: text down to row 23 in magenta on black, the
// rows below blank in the same colours, the cursor shown at row 24.
Screen lastScreen() {
  Screen s;
  for (auto& cell : s.cells) cell = Cell{' ', kMagentaOnBlack};
  for (int row = 1; row <= kTextRows; ++row) s.at(row, 2) = Cell{'x', kMagentaOnBlack};
  s.cursor = {kTextRows + 1, 1, true};
  return s;
}

TEST(TerminalFrames, OnlyBlanksFromTellsWhereTheLastTextEnds) {
  Screen s = lastScreen();
  s.at(kTextRows, 40) = Cell{0x00, 0x4F};  // NUL shows as a blank
  s.at(25, 80) = Cell{' ', 0x9F};          // a blinking blank shows no glyph either
  struct Case {
    TerminalPosition from;
    bool blank;
  };
  const std::vector<Case> cases = {
      {{kTextRows + 1, 1}, true}, {{kTextRows, 3}, true}, {{kTextRows, 2}, false}, {{1, 1}, false},
      {{25, 80}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.row) + "," + std::to_string(c.from.col));
    EXPECT_EQ(console::onlyBlanksFrom(s, c.from), c.blank);
  }
  s.at(25, 79) = Cell{0xDB, 0x07};
  EXPECT_FALSE(console::onlyBlanksFrom(s, {kTextRows + 1, 1}));
}

// What the shell prints after the program has handed the terminal back,
// below its last screen: the cells it writes and the rest of their rows
// carry the terminal's own colours only when the blank rows were erased.
TEST(TerminalFrames, TheShellGoesOnInItsOwnColoursBelowAnErasedEnd) {
  struct Case {
    const char* name;
    BelowCursor below;
    bool ownColours;
  };
  const std::vector<Case> cases = {
      {"erased", BelowCursor::Erased, true},
      {"kept", BelowCursor::Kept, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Screen s = lastScreen();
    VtermScreen term;
    console::TerminalState state;
    term.feed(console::sessionStart() + console::fullRepaint(s, state));
    term.feed(console::restoreSequence(console::positionOf(s.cursor), c.below));
    term.feed("$ ls\r\nout");
    EXPECT_EQ(term.text(kTextRows + 1, 1, 4), "$ ls");
    EXPECT_EQ(term.text(kTextRows + 2, 1, 3), "out");
    bool allDefault = true;
    for (int row = kTextRows + 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) allDefault &= term.hasDefaultPen(row, col);
    }
    EXPECT_EQ(allDefault, c.ownColours);
    // The last screen's text stays, in its colours.
    EXPECT_EQ(term.glyph(kTextRows, 2), U'x');
    EXPECT_EQ(term.colours(kTextRows, 2), (testing_support::PcColours{5, 0, false}));
    EXPECT_TRUE(term.cursor().visible);
  }
}

// A frame writes changed cells of a row in one stretch across gaps of up to
// kMaxRewrittenGap unchanged cells, and breaks the run at a longer gap or a
// new row.
TEST(TerminalFrames, ChangedCellsFormRunsAcrossShortGapsOnly) {
  constexpr int kFirst = 10;
  constexpr int kAfterLongestGap = kFirst + kMaxRewrittenGap + 1;
  struct Case {
    const char* name;
    std::vector<TerminalPosition> changed;
    std::vector<ChangedRun> runs;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {}, {}},
      {"one cell", {{3, 5}}, {{3, 5, 5}}},
      {"the longest gap crossed",
       {{4, kFirst}, {4, kAfterLongestGap}},
       {{4, kFirst, kAfterLongestGap}}},
      {"a gap one longer",
       {{4, kFirst}, {4, kAfterLongestGap + 1}},
       {{4, kFirst, kFirst}, {4, kAfterLongestGap + 1, kAfterLongestGap + 1}}},
      {"short gaps chained",
       {{6, kFirst}, {6, kAfterLongestGap}, {6, kAfterLongestGap + kMaxRewrittenGap + 1}},
       {{6, kFirst, kAfterLongestGap + kMaxRewrittenGap + 1}}},
      {"the row's two ends", {{1, 1}, {1, kColumns}}, {{1, 1, 1}, {1, kColumns, kColumns}}},
      {"a run does not go on into the next row",
       {{2, kColumns}, {3, 1}},
       {{2, kColumns, kColumns}, {3, 1, 1}}},
      {"rows top to bottom", {{kRows, 40}, {2, 40}}, {{2, 40, 40}, {kRows, 40, 40}}},
  };
  const Screen shown = lastScreen();
  const Cell kBlock{0xDB, 0x1E};  // yellow on blue, unlike every cell shown
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen wanted = shown;
    for (const TerminalPosition& at : c.changed) wanted.at(at.row, at.col) = kBlock;
    EXPECT_EQ(console::changedRunsOf(shown, wanted), c.runs);
    EXPECT_EQ(console::changedRuns(shown, wanted), static_cast<int>(c.runs.size()));
  }
}

// Which rows of the screen a terminal shows: all where it has room, 24 of
// them on a terminal of 24 rows (the menu's last 24, whose row 25 shows its
// credits; the first 24 of any other screen), none on a smaller one.
TEST(TerminalFrames, TheViewOfAScreenOnEachSizeOfTerminal) {
  console::Screen menuLike;
  menuLike.at(25, 8) = console::Cell{'A', 0x08};
  const console::Screen formLike;  // nothing on row 25
  console::Screen blankLastRow;
  blankLastRow.at(25, 3) = console::Cell{0x00, 0x1F};  // a blank in a colour shows no text
  struct Case {
    const char* name;
    console::TerminalSize size;
    const console::Screen* screen;
    std::optional<console::ScreenView> view;
  };
  const std::vector<Case> cases = {
      {"80x25, the menu", {25, 80}, &menuLike, console::ScreenView{1, 25}},
      {"larger, the menu", {40, 120}, &menuLike, console::ScreenView{1, 25}},
      {"80x24, the menu", {24, 80}, &menuLike, console::ScreenView{2, 24}},
      {"wider and 24 rows, the menu", {24, 132}, &menuLike, console::ScreenView{2, 24}},
      {"80x24, a form", {24, 80}, &formLike, console::ScreenView{1, 24}},
      {"80x24, a blank last row", {24, 80}, &blankLastRow, console::ScreenView{1, 24}},
      {"80x23", {23, 80}, &menuLike, std::nullopt},
      {"79x24", {24, 79}, &formLike, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console::viewOf(c.size, *c.screen), c.view);
  }
}

TEST(TerminalFrames, AViewedScreenMovesItsRowsAndCursorUp) {
  console::Screen s;
  for (int row = 1; row <= console::kRows; ++row) {
    s.at(row, 1) = console::Cell{static_cast<std::uint8_t>('A' + row - 1), 0x07};
  }
  s.cursor = {25, 10, true};
  const console::Screen viewed = console::viewedScreen(s, {2, 24});
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(viewed.at(row, 1), s.at(row + 1, 1));
  EXPECT_EQ(viewed.at(25, 1), console::Cell{});
  EXPECT_EQ(viewed.cursor, (console::Cursor{24, 10, true}));
  s.cursor = {25, 3, false};
  EXPECT_EQ(console::viewedScreen(s, {1, 24}).cursor, (console::Cursor{24, 3, false}));
  EXPECT_EQ(console::viewedScreen(s, {1, 25}), s);
}

}  // namespace
