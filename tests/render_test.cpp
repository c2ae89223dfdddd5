#include "console/render.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "images/image.hpp"
#include "support/scripted_host.hpp"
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

// How the emulator's cursor is judged: exactly, or, when the renderer keeps
// the terminal's state, a hidden one anywhere.
enum class HiddenCursor : bool { Placed, Anywhere };

// Compares every cell and the cursor of the emulator with the grid.
void expectShows(const VtermScreen& term, const Screen& s,
                 HiddenCursor hidden = HiddenCursor::Placed) {
  int mismatches = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell cell = s.at(row, col);
      const PcColours wanted{cell.foreground(), cell.background(), cell.blinks()};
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
  if (hidden == HiddenCursor::Anywhere && !s.cursor.visible) {
    EXPECT_FALSE(term.cursor().visible);
  } else {
    EXPECT_EQ(term.cursor(), s.cursor);
  }
}

void fill(Screen& s, int row, int first, int last, Cell cell) {
  for (int col = first; col <= last; ++col) s.at(row, col) = cell;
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

// A frame taken apart: its control sequences (ESC [ parameters final) and
// the bytes between them.
struct FrameParts {
  std::vector<std::string> sequences;
  std::string text;
};

FrameParts partsOf(std::string_view frame) {
  FrameParts parts;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != '\x1b' || i + 1 >= frame.size() || frame[i + 1] != '[') {
      parts.text += frame[i];
      continue;
    }
    std::size_t end = i + 2;
    while (end < frame.size() && !(frame[end] >= 0x40 && frame[end] <= 0x7E)) ++end;
    parts.sequences.emplace_back(frame.substr(i + 2, end - i - 1));
    i = end;
  }
  return parts;
}

// "0;fg;bg" or "0;fg;bg;5" with an ANSI foreground and background.
bool isFullSgrState(std::string_view parameters) {
  std::vector<int> numbers;
  for (std::size_t at = 0; at <= parameters.size();) {
    std::size_t semicolon = std::min(parameters.find(';', at), parameters.size());
    numbers.push_back(std::stoi(std::string(parameters.substr(at, semicolon - at))));
    at = semicolon + 1;
  }
  auto in = [](int n, int low, int high) { return n >= low && n <= high; };
  return (numbers.size() == 3 || (numbers.size() == 4 && numbers[3] == 5)) && numbers[0] == 0 &&
         (in(numbers[1], 30, 37) || in(numbers[1], 90, 97)) && in(numbers[2], 40, 47);
}

TEST(Render, FullFrameSendsNoRawControlByteAndOnlyFullSgrStates) {
  const FrameParts parts = partsOf(render(nullptr, patternScreen()));
  for (unsigned char c : parts.text) {
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "raw byte 0x" << std::hex << int{c};
  }
  int sgrs = 0;
  for (const std::string& s : parts.sequences) {
    if (s.back() != 'm') continue;
    ++sgrs;
    EXPECT_TRUE(isFullSgrState(std::string_view(s).substr(0, s.size() - 1))) << s;
  }
  EXPECT_GT(sgrs, 256) << "every attribute of the pattern needs its colours";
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
      // Long runs of blanks are erased in their colours rather than written.
      {"a whole row of blanks in new colours",
       [](Screen& s) {
         fill(s, 16, 1, 80, {' ', 0x1F});
       }},
      {"blanks, then text further along the row",
       [](Screen& s) {
         fill(s, 5, 10, 40, {' ', 0x4E});
         s.at(5, 45) = Cell{'x', 0x4E};
       }},
      {"blanks in two colours side by side",
       [](Screen& s) {
         fill(s, 8, 1, 30, {' ', 0x20});
         fill(s, 8, 31, 60, {' ', 0x30});
       }},
      {"blanks that blink",
       [](Screen& s) {
         fill(s, 9, 1, 30, {' ', 0x9F});
       }},
      {"NUL cells are blanks",
       [](Screen& s) {
         fill(s, 10, 5, 25, {0x00, 0x2F});
       }},
      {"blanks across the title",
       [](Screen& s) {
         fill(s, 12, 10, 60, {' ', 0x78});
       }},
      {"blanks then the cursor shown in them",
       [](Screen& s) {
         fill(s, 20, 1, 80, {' ', 0x07});
         s.cursor = {20, 40, true};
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

// A cleared screen with a built-in picture shown on it.
Screen pictureScreen(const std::uint8_t* image) {
  testing_support::ScriptedHost host;
  console::Console con(host);
  con.clearScreen();
  images::showImage(con, image, 0);
  return con.screen();
}

TEST(Render, PicturesAndTheChangeFromOneToTheOther) {
  const Screen menu = pictureScreen(images::menuImage());
  const Screen form = pictureScreen(images::formImage());
  struct Case {
    const char* name;
    const Screen* before;  // null: painted from scratch
    const Screen* after;
  };
  const std::vector<Case> cases = {
      {"menu picture", nullptr, &menu},
      {"form picture", nullptr, &form},
      {"menu, then form", &menu, &form},
      {"form, then menu", &form, &menu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermScreen term;
    term.feed(kSessionStart);
    if (c.before != nullptr) term.feed(render(nullptr, *c.before));
    term.feed(render(c.before, *c.after));
    expectShows(term, *c.after);
  }
}

TEST(Render, ErasedBlanksStayWithinTheScreenOnAWiderTerminal) {
  constexpr int kWiderRows = 30;
  constexpr int kWiderColumns = 100;
  VtermScreen term(kWiderRows, kWiderColumns);
  term.feed(kSessionStart);
  // What stands right of the screen is the terminal's and stays.
  for (int row = 1; row <= kWiderRows; ++row) {
    term.feed("\x1b[" + std::to_string(row) + ";81H" + std::string(20, '#'));
  }
  Screen s;
  for (auto& cell : s.cells) cell = Cell{' ', 0x1F};
  s.at(3, 2) = Cell{'a', 0x1F};
  s.cursor = {25, 80, false};
  term.feed(render(nullptr, s));
  expectShows(term, s);
  for (int row = 1; row <= kWiderRows; ++row) {
    EXPECT_EQ(term.text(row, 81, 20), std::string(20, '#')) << "row " << row;
  }
}

// Frames rendered one after the other with one TerminalState, each judged
// in the same emulator: the cursor and pen kept from the frame before are
// those the terminal really has.
TEST(Render, EachFrameGoesOnFromWhereTheLastLeftTheTerminal) {
  const Screen menu = pictureScreen(images::menuImage());
  const Screen form = pictureScreen(images::formImage());
  Screen typed = form;
  typed.at(12, 19) = Cell{'a', 0x07};
  typed.cursor = {12, 20, true};
  Screen erased = typed;
  erased.at(12, 19) = Cell{' ', 0x07};
  erased.cursor = {12, 19, true};
  Screen hiddenAgain = erased;
  hiddenAgain.cursor.visible = false;
  hiddenAgain.at(2, 70) = Cell{'!', 0x4F};

  std::vector<Screen> frames;
  for (int column = 20; column >= 7; --column) frames.push_back(menuLikeScreen(column));
  for (int column = 8; column <= 20; ++column) frames.push_back(menuLikeScreen(column));
  frames.insert(frames.end(), {menu, form, typed, erased, hiddenAgain, menu});

  VtermScreen term;
  term.feed(kSessionStart);
  console::TerminalState terminal;
  const Screen* shown = nullptr;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    term.feed(render(shown, frames[i], terminal));
    expectShows(term, frames[i], HiddenCursor::Anywhere);
    shown = &frames[i];
  }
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

  // A screen of blanks in one colour: per row a move and an erase.
  Screen blank;
  for (auto& cell : blank.cells) cell = Cell{' ', 0x1F};
  blank.cursor = {25, 1, false};
  const std::size_t perRow = std::string_view("\x1b[25H\x1b[80X").size();
  EXPECT_LE(render(nullptr, blank).size(), console::sgrOf(0x1F).size() + kRows * perRow);
}

// The span of `row` from the first to the last cell that differs, as glyphs.
std::string changedSpan(const Screen& before, const Screen& after, int row) {
  int first = 0;
  int last = 0;
  for (int col = 1; col <= kColumns; ++col) {
    if (before.at(row, col) == after.at(row, col)) continue;
    if (first == 0) first = col;
    last = col;
  }
  std::string glyphs;
  for (int col = first; first != 0 && col <= last; ++col) {
    console::cp437::appendUtf8(glyphs, console::cp437::glyph(after.at(row, col).ch));
  }
  return glyphs;
}

TEST(Render, ASweepStepAfterAnotherTakesAColumnMoveAndTheGlyphs) {
  const Screen first = menuLikeScreen(20);
  const Screen second = menuLikeScreen(19);
  const Screen third = menuLikeScreen(18);
  console::TerminalState terminal;
  render(nullptr, first, terminal);
  render(&first, second, terminal);
  const std::string step = render(&second, third, terminal);

  const FrameParts parts = partsOf(step);
  for (const std::string& sequence : parts.sequences) {
    EXPECT_NE(sequence.back(), 'm') << "the pen already has the title's colours";
    EXPECT_NE(sequence.back(), 'H') << "the cursor already stands on the title's row";
  }
  const std::size_t columnMove = std::string_view("\x1b[18G").size();
  EXPECT_LE(step.size(), columnMove + changedSpan(second, third, 12).size()) << step;
}

}  // namespace
