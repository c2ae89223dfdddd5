#include "hosts/windows/console_cells.hpp"

#include "console/cp437.hpp"

namespace hosts::windows {

CHAR_INFO charInfoOf(const console::Cell& cell) {
  CHAR_INFO info{};
  // Every CP437 glyph lies in the Basic Multilingual Plane: one UTF-16 unit.
  info.Char.UnicodeChar = static_cast<WCHAR>(console::cp437::glyph(cell.ch));
  info.Attributes = cell.attr;
  return info;
}

RunCells charInfosOf(const console::Screen& screen, const console::ChangedRun& run) {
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
