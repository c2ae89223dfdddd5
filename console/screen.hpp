// The text screen as the program sees it: 80 x 25 cells of a CP437
// character and a PC attribute byte, plus the cursor.
#pragma once

#include <array>
#include <cstdint>

#include "console/colour.hpp"

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellCount = kColumns * kRows;
inline constexpr int kScrollRows = 24;  // rows 1-24 scroll, row 25 never does

// A CP437 character and its attribute byte (console/colour.hpp).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = attributeOf(colour::kLightGray, colour::kBlack);

  constexpr int foreground() const { return foregroundOf(attr); }
  constexpr int background() const { return backgroundOf(attr); }
  constexpr bool blinks() const { return blinksIn(attr); }
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Cursor {
  int row = 1;  // 1-25
  int col = 1;  // 1-80
  bool visible = false;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Screen {
  std::array<Cell, kCellCount> cells{};
  Cursor cursor{};

  // Rows and columns count from 1.
  Cell& at(int row, int col) { return cells[(row - 1) * kColumns + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kColumns + (col - 1)]; }
  friend bool operator==(const Screen&, const Screen&) = default;
};

}  // namespace console
