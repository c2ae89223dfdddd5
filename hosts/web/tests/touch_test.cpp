// Taps on the screen as keys: on the menu's items they move the highlight
// step by step or choose; anywhere else, and on any other screen, they are
// no keys at all.
#include "hosts/web/touch.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "console/console.hpp"
#include "console/key.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"
#include "support/unused_file_system.hpp"

namespace {

using hosts::web::keysOfTap;
using hosts::web::NamedKey;
using testing_support::ScriptedHost;

// The menu as it stands with the highlight on Courier (row 16).
console::Screen menuOnCourier() {
  ScriptedHost host;
  host.idle(1);
  host.key(console::Key::down());
  host.idle(5);
  host.key(console::Key::escape());
  console::Console con(host);
  int titleColumn = menu::kFirstTitleColumn;
  menu::runMenu(con, true, titleColumn);
  return host.lastPresented();
}

// The first question with "ab" typed.
console::Screen question() {
  ScriptedHost host;
  host.idle(1);
  host.key(console::Key::enter());
  host.typed("ab");
  console::Console con(host);
  testing_support::UnusedFileSystem files;
  menu::runProgram(con, files);  // ends when the script does
  return host.lastPresented();
}

TEST(WebTouch, ATapOnAnItemMovesTheHighlightThereOrChoosesIt) {
  using Keys = hosts::web::TapKeys;
  struct Case {
    const char* name;
    int row;
    int col;
    std::optional<Keys> keys;
  };
  const Case cases[] = {
      {"the highlighted item", 16, 40, Keys{NamedKey::Enter, 1}},
      {"the item above", 15, 30, Keys{NamedKey::Up, 1}},
      {"Quit, three below, at the bar's first column", 19, 25, Keys{NamedKey::Down, 3}},
      {"Coder at the bar's last column", 18, 55, Keys{NamedKey::Down, 2}},
      {"left of the bar", 16, 24, std::nullopt},
      {"right of the bar", 16, 56, std::nullopt},
      {"the blank row above the items", 14, 40, std::nullopt},
      {"the blank row below them", 20, 40, std::nullopt},
      {"the title's lane", 12, 30, std::nullopt},
  };
  const console::Screen screen = menuOnCourier();
  for (const Case& c : cases) {
    EXPECT_EQ(keysOfTap(screen, c.row, c.col), c.keys) << c.name;
  }
}

TEST(WebTouch, ATapOnAnyOtherScreenIsNoKey) {
  const console::Screen screens[] = {question(), console::Screen{}};
  for (const console::Screen& screen : screens) {
    for (int row = 1; row <= console::kRows; ++row) {
      for (int col = 1; col <= console::kColumns; ++col) {
        ASSERT_EQ(keysOfTap(screen, row, col), std::nullopt) << row << "," << col;
      }
    }
  }
}

}  // namespace
