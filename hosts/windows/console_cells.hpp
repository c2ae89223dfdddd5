// The screen's cells as the classic console API takes them: a CHAR_INFO per
// cell, whose character is the Unicode glyph of the CP437 code and whose
// attribute is the PC attribute byte itself (the console keeps the PC's
// layout: foreground in bits 0-3, background in bits 4-7, blue, green, red,
// bright), and the runs of changed cells a frame writes.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "console/screen.hpp"

namespace hosts::windows {

CHAR_INFO charInfoOf(const console::Cell& cell);

// Cells of one row, columns counted from 1, written in one call.
struct CellRun {
  int row = 1;
  int firstColumn = 1;
  int lastColumn = 1;
  int length() const { return lastColumn - firstColumn + 1; }
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// The runs of cells that differ between the two screens, row by row. Two
// changes of a row no more than kMaxRewrittenGap unchanged cells apart are
// one run: writing the cells between costs less than another call.
std::vector<CellRun> changedCellRuns(const console::Screen& shown, const console::Screen& wanted);

// The run's cells of `screen` from the array's start, ready for
// WriteConsoleOutputW.
using RunCells = std::array<CHAR_INFO, console::kColumns>;
RunCells charInfosOf(const console::Screen& screen, const CellRun& run);

// The whole screen, 80 x 25, row by row.
std::array<CHAR_INFO, console::kCellCount> charInfosOf(const console::Screen& screen);

}  // namespace hosts::windows
