#include "console/render.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "support/vterm_screen.hpp"

namespace {

using console::Cell;
using console::kColumns;
using console::kRows;
using console::render;
using console::Screen;
using testing_support::PcColours;
using testing_support::VtermScreen;

// What the host sends before its first frame.
constexpr std::string_view kSessionStart = "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";

// Every code and every attribute, in short runs of equal attributes.
Screen patternScreen() {
  Screen s;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const int i = (row - 1) * kColumns + (col - 1);
      s.at(row, col) = Cell{static_cast<std::uint8_t>(i % 256),
                            static_cast<std::uint8_t>((i / 3 * 37 + i / 256) % 256)};
    }
  }
  s.cursor = {7, 33, true};
  return s;
}

// A menu-like screen: a light gray bar on row 12 with a dark gray title.
Screen menuLikeScreen(int titleColumn) {
  Screen s;
  for (auto& cell : s.cells) cell = Cell{' ', 0x0F};
  for (int col = 3; col <= 77; ++col) s.at(12, col) = Cell{0xDB, 0x07};
  for (int col = 6; col <= 72; ++col) s.at(12, col) = Cell{' ', 0x78};
  const std::string title = "Z\xEEPHRION App Generator  ";
  for (std::size_t i = 0; i < title.size(); ++i) {
    s.at(12, titleColumn + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(title[i]), static_cast<std::uint8_t>(0x78)};
  }
  s.at(16, 25) = Cell{'C', 0x1F};
  s.cursor = {13, 1, false};
  return s;
}

// Compares every cell and the cursor of the emulator with the grid.
void expectShows(const VtermScreen& term, const Screen& s) {
  int mismatches = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell cell = s.at(row, col);
      const PcColours wanted{cell.attr & 0x0F, (cell.attr >> 4) & 0x07, (cell.attr & 0x80) != 0};
      const bool glyphOk = term.glyph(row, col) == console::cp437::glyph(cell.ch);
      const bool coloursOk = term.colours(row, col) == std::optional<PcColours>{wanted};
      if ((!glyphOk || !coloursOk) && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << row << "," << col << " code 0x" << std::hex << int{cell.ch}
                      << " attr 0x" << int{cell.attr} << (glyphOk ? "" : ": wrong glyph")
                      << (coloursOk ? "" : ": wrong colours");
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(term.cursor(), s.cursor);
}

TEST(Render, FullFramePaintsEveryCellOverAnyContent) {
  VtermScreen term;
  // Leftovers of whatever ran before, in other colours, cursor elsewhere.
  term.feed("\x1b[1;31;44mgarbage\x1b[20;70Hmore\x1b[7m");
  term.feed(kSessionStart);
  const Screen s = patternScreen();
  term.feed(render(nullptr, s));
  expectShows(term, s);
}

TEST(Render, FullFrameSendsNoRawControlByteAndOnlyFullSgrStates) {
  const std::string frame = render(nullptr, patternScreen());
  const std::regex sequence("\x1b\\[[0-9;?]*[A-Za-z]");
  const std::regex fullSgr("\x1b\\[0;(3[0-7]|9[0-7]);4[0-7](;5)?m");
  const std::string rest = std::regex_replace(frame, sequence, "");
  for (unsigned char c : rest) {
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "raw byte 0x" << std::hex << int{c};
  }
  for (auto it = std::sregex_iterator(frame.begin(), frame.end(), sequence);
       it != std::sregex_iterator(); ++it) {
    const std::string s = it->str();
    if (s.back() == 'm') {
      EXPECT_TRUE(std::regex_match(s, fullSgr)) << s.substr(1);
    }
  }
}

TEST(Render, ChangesShowTheWantedScreen) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> change;
  };
  const std::vector<Case> cases = {
      {"title sweeps one column left", [](Screen& s) { s = menuLikeScreen(19); }},
      {"one cell",
       [](Screen& s) {
         s.at(10, 40) = Cell{'x', 0x4E};
       }},
      {"last column, then the next row's first",
       [](Screen& s) {
         s.at(5, 80) = Cell{'a', 0x1F};
         s.at(6, 1) = Cell{'b', 0x1F};
       }},
      {"bottom right cell does not scroll",
       [](Screen& s) {
         s.at(25, 80) = Cell{'z', 0x70};
       }},
      {"two cells with a short gap in the same colours",
       [](Screen& s) {
         s.at(12, 30) = Cell{'a', 0x78};
         s.at(12, 34) = Cell{'b', 0x78};
       }},
      {"two cells with a gap in other colours",
       [](Screen& s) {
         s.at(16, 24) = Cell{'a', 0x0F};
         s.at(16, 27) = Cell{'b', 0x0F};
       }},
      {"a cell left of the cursor on its row",
       [](Screen& s) {
         s.at(13, 1) = Cell{0x01, 0x0F};
       }},
      {"cells far apart",
       [](Screen& s) {
         s.at(1, 1) = Cell{'1', 0x0F};
         s.at(25, 1) = Cell{'2', 0x0F};
         s.at(3, 70) = Cell{'3', 0x8C};
       }},
      {"last column written, cursor stays on it",
       [](Screen& s) {
         s.at(5, 80) = Cell{'e', 0x0F};
         s.cursor = {5, 80, true};
       }},
      {"cursor moves on its row", [](Screen& s) { s.cursor.col = 50; }},
      {"cursor moves up one row", [](Screen& s) { s.cursor.row = 12; }},
      {"cursor moves back on its row",
       [](Screen& s) {
         s.at(13, 60) = Cell{'r', 0x0F};
         s.cursor = {13, 55, false};
       }},
      {"cursor moves up and shows",
       [](Screen& s) {
         s.cursor = {2, 1, true};
       }},
      {"cursor moves down its column", [](Screen& s) { s.cursor.row = 20; }},
      {"cell change, cursor shows after it",
       [](Screen& s) {
         s.at(23, 26) = Cell{'S', 0x78};
         s.cursor = {23, 27, true};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Screen before = menuLikeScreen(20);
    Screen after = before;
    c.change(after);
    VtermScreen term;
    term.feed(kSessionStart);
    term.feed(render(nullptr, before));
    term.feed(render(&before, after));
    expectShows(term, after);
  }
}

TEST(Render, VisibleCursorIsHiddenAgain) {
  Screen before = menuLikeScreen(20);
  before.cursor = {20, 10, true};
  Screen after = before;
  after.cursor.visible = false;
  after.at(20, 10) = Cell{'q', 0x0F};
  VtermScreen term;
  term.feed(render(nullptr, before));
  ASSERT_TRUE(term.cursor().visible);
  term.feed(render(&before, after));
  expectShows(term, after);
}

TEST(Render, UnchangedScreenRendersNothing) {
  const Screen s = patternScreen();
  EXPECT_EQ(render(&s, s), "");
}

TEST(Render, SmallChangesMakeSmallFrames) {
  const Screen before = menuLikeScreen(20);
  Screen oneCell = before;
  oneCell.at(17, 30) = Cell{'k', 0x0F};
  // A move there, a colour, the character, a move back.
  EXPECT_LE(render(&before, oneCell).size(), 28u);

  const Screen swept = menuLikeScreen(19);
  const std::string sweep = render(&before, swept);
  EXPECT_LE(sweep.size(), 60u) << "the sweep changes 23 cells of one row";
  EXPECT_GT(render(nullptr, swept).size(), 10 * sweep.size());
}

}  // namespace
