// The screen's cells as the classic console API takes them: a CHAR_INFO per
// cell, whose character is the Unicode glyph of the CP437 code and whose
// attribute is the PC attribute byte itself (the console keeps the PC's
// layout: foreground in bits 0-3, background in bits 4-7, blue, green, red,
// bright), for the whole screen or for a run of changed cells
// (console::changedRunsOf), which a frame writes in one call.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

#include "console/screen.hpp"
#include "console/terminal_frames.hpp"

namespace hosts::windows {

CHAR_INFO charInfoOf(const console::Cell& cell);

// The run's cells of `screen` from the array's start, ready for
// WriteConsoleOutputW.
using RunCells = std::array<CHAR_INFO, console::kColumns>;
RunCells charInfosOf(const console::Screen& screen, const console::ChangedRun& run);

// The whole screen, 80 x 25, row by row.
std::array<CHAR_INFO, console::kCellCount> charInfosOf(const console::Screen& screen);

// Without colour (--palette=mono, NO_COLOR): each cell in the console's own
// grays by its look (console::monoLookOf), as the console can show it:
// light gray normal, white bold, dark gray dim; reversed, black on light
// gray, and the bold (the highlight) black on bright white; invisible text
// a blank. The console cannot blink.
WORD monoConsoleAttribute(std::uint8_t attr);
console::Screen monoConsoleScreen(const console::Screen& screen);

}  // namespace hosts::windows
