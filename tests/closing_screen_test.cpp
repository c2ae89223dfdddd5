// The closing screen the program leaves behind, however Quit was chosen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"
#include "support/unused_file_system.hpp"

namespace {

using console::Key;
using console::Screen;
using testing_support::Idle;
using testing_support::ScriptedHost;
using testing_support::Step;

void put(Screen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.at(row, col + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
  }
}

// The four lines one row above where they were printed, the rest black, and
// the cursor shown at the start of row 24.
Screen closingScreen() {
  Screen screen;
  for (auto& cell : screen.cells) cell = {' ', 0x05};
  for (int col = 1; col <= console::kColumns; ++col) screen.at(24, col) = {' ', 0x08};
  put(screen, 9, 15, "Please upload your Application to The Quiet Harbour", 0x05);
  put(screen, 11, 15, "                 (818) 555-0143", 0x0D);
  put(screen, 14, 15, "  Sysop - Vorpex           Tanglor - ZEPHRiON Prez ", 0x0F);
  put(screen, 23, 2, "Programmed By: Crimson Outcast", 0x08);
  screen.cursor = {24, 1, true};
  return screen;
}

void expectScreen(const Screen& got, const Screen& want) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      EXPECT_EQ(got.at(row, col), want.at(row, col)) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(got.cursor, want.cursor);
}

TEST(ClosingScreen, IsTheSameHoweverQuitIsChosen) {
  struct Case {
    std::string name;
    std::vector<Step> script;  // the first key read is dropped by the menu
  };
  const std::vector<Case> cases = {
      {"Escape", {Idle{1}, Key::escape()}},
      {"Escape after moving", {Idle{1}, Key::down(), Idle{30}, Key::escape()}},
      {"Enter on Quit", {Idle{1}, Key::up(), Key::enter()}},
      {"End, then Enter", {Idle{1}, Idle{20}, Key::end(), Key::enter()}},
  };
  const Screen want = closingScreen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(c.script);
    host.idleAllowance = 0;
    host.throwWhenExhausted = true;
    console::Console con(host);
    testing_support::UnusedFileSystem noFiles;
    EXPECT_EQ(menu::runProgram(con, noFiles), console::kExitNormal);
    expectScreen(con.screen(), want);
    expectScreen(host.lastPresented(), want);
  }
}

TEST(ClosingScreen, EndsTheProgramOverAnyScreen) {
  ScriptedHost host;
  console::Console con(host);
  con.setColor(14, 3);
  con.locate(25, 1, 0);
  con.print(std::string(80, '#'), false);
  try {
    menu::showClosingScreen(con);
    ADD_FAILURE() << "the program did not end";
  } catch (const console::ProgramEnd& end) {
    EXPECT_EQ(end.status, console::kExitNormal);
  }
  expectScreen(con.screen(), closingScreen());
}

}  // namespace
