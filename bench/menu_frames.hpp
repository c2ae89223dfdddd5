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
