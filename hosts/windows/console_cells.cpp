#include "hosts/windows/console_cells.hpp"

#include "console/cp437.hpp"
#include "console/render.hpp"

namespace hosts::windows {

using console::kColumns;

CHAR_INFO charInfoOf(const console::Cell& cell) {
  CHAR_INFO info{};
  // Every CP437 glyph lies in the Basic Multilingual Plane: one UTF-16 unit.
  info.Char.UnicodeChar = static_cast<WCHAR>(console::cp437::glyph(cell.ch));
  info.Attributes = cell.attr;
  return info;
}

std::vector<CellRun> changedCellRuns(const console::Screen& shown, const console::Screen& wanted) {
  std::vector<CellRun> runs;
  for (int row = 1; row <= console::kRows; ++row) {
    if (console::sameRow(shown, wanted, row)) continue;
    bool open = false;
    for (int col = 1; col <= kColumns; ++col) {
      if (shown.at(row, col) == wanted.at(row, col)) continue;
      if (open && col - runs.back().lastColumn - 1 <= console::kMaxRewrittenGap) {
        runs.back().lastColumn = col;
      } else {
        runs.push_back({row, col, col});
        open = true;
      }
    }
  }
  return runs;
}

RunCells charInfosOf(const console::Screen& screen, const CellRun& run) {
  RunCells infos{};
  for (int col = run.firstColumn; col <= run.lastColumn; ++col) {
    infos[static_cast<std::size_t>(col - run.firstColumn)] = charInfoOf(screen.at(run.row, col));
  }
  return infos;
}

std::array<CHAR_INFO, console::kCellCount> charInfosOf(const console::Screen& screen) {
  std::array<CHAR_INFO, console::kCellCount> infos{};
  for (std::size_t i = 0; i < infos.size(); ++i) infos[i] = charInfoOf(screen.cells[i]);
  return infos;
}

}  // namespace hosts::windows
