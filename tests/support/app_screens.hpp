// What the program's screens look like through the emulator, and the
// terminal it must leave behind, for the tests that run the built program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.hpp"

namespace testing_support {

inline constexpr int kMenuStatusRow = 23;
inline constexpr int kMenuStatusColumn = 26;
inline constexpr std::string_view kMenuStatusText = "Select Quit or Escape to Exit";
inline constexpr int kMenuTitleRow = 12;   // the sweep moves along it
inline constexpr int kMenuCursorRow = 13;  // where the sweep's last print leaves it

// The closing screen as the program leaves it: its texts one row higher than
// printed, the last line's newline having scrolled them.
inline constexpr int kClosingUploadRow = 9;
inline constexpr int kClosingUploadColumn = 15;
inline constexpr std::string_view kClosingUploadText =
    "Please upload your Application to The Quiet Harbour";
inline constexpr int kClosingCreditRow = 23;
inline constexpr int kClosingCreditColumn = 2;
inline constexpr std::string_view kClosingCreditText = "Programmed By: Crimson Outcast";

inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kDown = "\x1b[B";

inline bool anyRowHas(const VtermScreen& term, std::string_view text) {
  for (int row = 1; row <= term.rows(); ++row) {
    if (term.text(row, 1, term.columns()).find(text) != std::string::npos) return true;
  }
  return false;
}

inline bool menuShown(const VtermScreen& term) {
  return term.text(kMenuStatusRow, kMenuStatusColumn, static_cast<int>(kMenuStatusText.size())) ==
         kMenuStatusText;
}

// The menu takes keys once the title has made its first step: the poll
// before it drops a key typed while the menu was being drawn, and the menu
// is already visible in the frame that poll shows.
inline constexpr std::string_view kMenuTitle = "PHRION App Generator";
inline bool menuReady(const VtermScreen& term) {
  return menuShown(term) &&
         term.text(kMenuTitleRow, 1, console::kColumns).find(kMenuTitle) != std::string::npos;
}

inline bool closingScreenShown(const VtermScreen& term) {
  return term.text(kClosingUploadRow, kClosingUploadColumn,
                   static_cast<int>(kClosingUploadText.size())) == kClosingUploadText &&
         term.text(kClosingCreditRow, kClosingCreditColumn,
                   static_cast<int>(kClosingCreditText.size())) == kClosingCreditText &&
         !menuShown(term);
}

// The text of every row of the 80x25 screen but `skipped` (0: none).
inline std::vector<std::string> screenRows(const VtermScreen& term, int skipped = 0) {
  std::vector<std::string> rows;
  for (int row = 1; row <= console::kRows; ++row) {
    if (row != skipped) rows.push_back(term.text(row, 1, console::kColumns));
  }
  return rows;
}

// The terminal as it was before the program: settings, cursor shown, and
// what the shell writes next in its own colours, wrapping at the margin.
inline void expectTerminalRestored(PtySession& app) {
  EXPECT_TRUE(app.screen().cursor().visible);
  EXPECT_TRUE(sameSettings(app.terminal().settings(), app.settingsBefore()));
  VtermScreen& shell = app.terminal().screen();
  const console::Cursor at = shell.cursor();
  shell.feed("$");
  EXPECT_TRUE(shell.hasDefaultPen(at.row, at.col));
  shell.feed("\x1b[1;80Hab");
  EXPECT_EQ(shell.glyph(2, 1), U'b');
}

}  // namespace testing_support
