// The menu's screen as the program itself draws it, computed in-process on
// a scripted host: what a terminal must show, cell for cell, once the menu
// is up. The title's place on its row depends on when the screen is looked
// at; the colours of that row do not.
#pragma once

#include "console/console.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"

namespace testing_support {

// The menu with its highlight moved down `downs` times from Artist.
inline console::Screen menuScreen(int downs = 0) {
  ScriptedHost host;
  host.idle(2);
  for (int i = 0; i < downs; ++i) {
    host.key(console::Key::down());
    host.idle(2);
  }
  host.key(console::Key::escape());
  console::Console con(host);
  int titleColumn = menu::kFirstTitleColumn;
  menu::runMenu(con, true, titleColumn);
  return host.lastPresented();
}

}  // namespace testing_support
