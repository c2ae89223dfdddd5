#include "hosts/web/touch.hpp"

#include <array>
#include <cstddef>

#include "menu/menu.hpp"

namespace hosts::web {

namespace {

// The background of an item row's bar, when the row is one bar.
std::optional<int> barBackground(const console::Screen& screen, int row) {
  const int background = screen.at(row, menu::kItemColumn).background();
  for (int col = menu::kItemColumn; col < menu::kItemColumn + menu::kItemWidth; ++col) {
    if (screen.at(row, col).background() != background) return std::nullopt;
  }
  return background;
}

// The highlighted item's row, when the item rows are the menu's: all of
// them bars of one background but one.
std::optional<int> highlightedRow(const console::Screen& screen) {
  std::array<int, menu::kItemCount> backgrounds{};
  for (int k = 0; k < menu::kItemCount; ++k) {
    const auto background = barBackground(screen, menu::kFirstItemRow + k);
    if (!background) return std::nullopt;
    backgrounds[static_cast<std::size_t>(k)] = *background;
  }
  // The rows' common background is the one at least two of them share.
  const int common = backgrounds[0] == backgrounds[1] ? backgrounds[0] : backgrounds[2];
  std::optional<int> highlighted;
  for (int k = 0; k < menu::kItemCount; ++k) {
    if (backgrounds[static_cast<std::size_t>(k)] == common) continue;
    if (highlighted) return std::nullopt;
    highlighted = menu::kFirstItemRow + k;
  }
  return highlighted;
}

}  // namespace

std::optional<TapKeys> keysOfTap(const console::Screen& screen, int row, int col) {
  const int lastRow = menu::kFirstItemRow + menu::kItemCount - 1;
  const int lastCol = menu::kItemColumn + menu::kItemWidth - 1;
  if (row < menu::kFirstItemRow || row > lastRow || col < menu::kItemColumn || col > lastCol) {
    return std::nullopt;
  }
  const auto highlighted = highlightedRow(screen);
  if (!highlighted) return std::nullopt;
  if (row == *highlighted) return TapKeys{NamedKey::Enter, 1};
  if (row < *highlighted) return TapKeys{NamedKey::Up, *highlighted - row};
  return TapKeys{NamedKey::Down, row - *highlighted};
}

}  // namespace hosts::web
