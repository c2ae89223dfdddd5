// A tap on the screen, as keys: a tap on a menu item moves the highlight
// there one step at a time, as Up and Down would, and a tap on the
// highlighted item is Enter. The menu is known by its cells alone: one bar
// of another background across the item rows.
#pragma once

#include <optional>

#include "console/screen.hpp"
#include "hosts/web/keys.hpp"

namespace hosts::web {

// One key, `count` times.
struct TapKeys {
  NamedKey key;
  int count;
  friend bool operator==(const TapKeys&, const TapKeys&) = default;
};

// The keys a tap on the cell at `row`, `col` (from 1) stands for; nothing
// when the screen is not the menu or the tap is beside its items.
std::optional<TapKeys> keysOfTap(const console::Screen& screen, int row, int col);

}  // namespace hosts::web
