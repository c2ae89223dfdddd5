#include "hosts/windows/console_cells.hpp"

#include "console/colour.hpp"
#include "console/cp437.hpp"
#include "console/terminal_style.hpp"

namespace hosts::windows {
namespace {

using namespace console::colour;
using Intensity = console::MonoLook::Intensity;

// A background of 8 and above: the console shows the PC's blink bit as a
// bright background.
constexpr int kBrightWhiteBackground = kWhite;

}  // namespace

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

WORD monoConsoleAttribute(std::uint8_t attr) {
  const console::MonoLook look = console::monoLookOf(attr);
  if (look.reverse) {
    const int background =
        !look.blank && look.intensity == Intensity::Bold ? kBrightWhiteBackground : kLightGray;
    return static_cast<WORD>(background << 4 | kBlack);
  }
  if (look.blank) return kLightGray;
  switch (look.intensity) {
    case Intensity::Bold:
      return kWhite;
    case Intensity::Dim:
      return kDarkGray;
    case Intensity::Normal:
      break;
  }
  return kLightGray;
}

console::Screen monoConsoleScreen(const console::Screen& screen) {
  console::Screen mono = screen;
  for (console::Cell& cell : mono.cells) {
    if (console::monoLookOf(cell.attr).blank) cell.ch = ' ';
    cell.attr = static_cast<std::uint8_t>(monoConsoleAttribute(cell.attr));
  }
  return mono;
}

}  // namespace hosts::windows
