// The menu's screens as the program itself produces them: the menu runs
// in-process on a scripted host, and every distinct screen it presents is
// kept. The benchmarks compare the terminal's bytes against these grids.
#pragma once

#include <cstddef>
#include <vector>

#include "console/screen.hpp"
#include "console/terminal_style.hpp"

namespace bench {

// The distinct screens the menu presents, in order, while its title sweeps
// for `sweepSteps` steps; then Escape ends it.
std::vector<console::Screen> menuScreens(int sweepSteps);

struct MenuFrames {
  console::Screen firstComplete;       // the menu with the title at its first column
  console::Screen steadyBefore;        // the two screens of one sweep step well
  console::Screen steadyAfter;         // after the start, both in the leftward phase
  std::vector<console::Screen> sweep;  // every screen from the first complete one on
};

MenuFrames menuFrames();

// The Courier form's first question screen and the menu it is drawn over,
// as the program presents them when Down and Enter are typed at the menu's
// first step.
struct QuestionFrames {
  console::Screen menu;
  console::Screen question;
};

QuestionFrames questionFrames();

// A lower bound on the bytes of any frame that turns a terminal showing
// `before` (null: unknown, after the cursor was sent home) into one showing
// `after` in `style`, with these sequences: printable characters, CR, LF
// and BS, cursor moves, SGR, ECH, EL and ED, and DECTCEM for the cursor's
// visibility; no REP, no scrolling, no insertion. Its terms, each a count
// that every such frame must pay:
// - the glyph of every cell that must change and is no blank, printed at
//   least once (only printing puts a glyph in a cell);
// - per attribute of those cells, one SGR at least (the pen must carry it
//   when its glyphs are printed, and one SGR leaves one pen): its ESC [
//   and m;
// - per colour of those cells and of the blanks that must change, its SGR
//   parameter once at least (in the CGA palette the direct-colour form, the
//   only one that gives the colour exactly);
// - if blanks must change too, 3 bytes (an erase, or as many spaces);
// - one byte per row with cells to print beyond the first such row
//   (printing never leaves its row with autowrap off);
// - the 6 bytes of DECTCEM where the visibility is unknown or changes.
std::size_t lowerBound(const console::Screen* before, const console::Screen& after,
                       const console::TerminalStyle& style);

// The fewest bytes an xterm-like terminal needs to turn `before` into
// `after` in `style`: per changed row, one move to its first changed cell
// (a column move on the row the cursor already stands on, the first changed
// row, and a full position elsewhere), then the glyphs from the first
// changed cell to the last, a gap of unchanged cells crossed either by
// writing them again or by a forward move, whichever is shorter, and a
// colour change (the full state, as the program writes it) wherever the
// attribute changes. The pen is taken to hold the first changed cell's
// attribute already, as it does between two steps of the sweep. Cursor
// visibility and position afterwards are not counted: the sweep's cursor is
// hidden.
std::size_t leastBytes(const console::Screen& before, const console::Screen& after,
                       const console::TerminalStyle& style = {});

}  // namespace bench
