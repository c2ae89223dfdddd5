// What the program's screens look like through the emulator, and the
// terminal it must leave behind, for the tests that run the built program.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/vterm_screen.hpp"

namespace testing_support {

// The menu.
inline constexpr int kMenuStatusRow = 23;
inline constexpr int kMenuStatusColumn = 26;
inline constexpr std::string_view kMenuStatusText = "Select Quit or Escape to Exit";
inline constexpr PcColours kMenuStatusColours{console::colour::kDarkGray,
                                              console::colour::kLightGray, false};
inline constexpr int kMenuTitleRow = 12;   // the sweep moves along it
inline constexpr int kMenuCursorRow = 13;  // where the sweep's last print leaves it
inline constexpr int kMenuArtistRow = 15;
inline constexpr int kMenuCourierRow = 16;
inline constexpr int kMenuCoderRow = 18;
inline constexpr int kMenuQuitRow = 19;
inline constexpr std::string_view kMenuArtistLabel = "     Apply to be an Artist     ";
// The highlight bar covers an item's label.
inline constexpr int kMenuHighlightFirstColumn = 25;
inline constexpr int kMenuHighlightLastColumn = 55;
inline constexpr PcColours kMenuHighlightColours{console::colour::kWhite, console::colour::kBlue,
                                                 false};
inline constexpr PcColours kMenuItemColours{console::colour::kWhite, console::colour::kBlack,
                                            false};

// A question screen: the question, then the answer typed after a blank.
inline constexpr int kFormQuestionRow = 12;
inline constexpr int kFormQuestionColumn = 10;
inline constexpr std::string_view kFormHandleQuestion = "Handle: ";
inline constexpr int kFormHandleAnswerColumn = 19;

// The end of a failure report, which waits for a key.
inline constexpr std::string_view kReportHitAnyKey = "Hit any key to return to system";

// The closing screen as the program leaves it: its texts one row higher than
// printed, the last line's newline having scrolled them.
inline constexpr int kClosingUploadRow = 9;
inline constexpr int kClosingUploadColumn = 15;
inline constexpr std::string_view kClosingUploadText =
    "Please upload your Application to The Quiet Harbour";
inline constexpr PcColours kClosingUploadColours{console::colour::kMagenta, console::colour::kBlack,
                                                 false};
inline constexpr int kClosingCreditRow = 23;
inline constexpr int kClosingCreditColumn = 2;
inline constexpr std::string_view kClosingCreditText = "Programmed By: Crimson Outcast";
inline constexpr PcColours kClosingCreditColours{console::colour::kDarkGray,
                                                 console::colour::kBlack, false};

// A test's name made of a case's `name`: its letters and digits, each word
// begun in capitals ("SIGTERM in the menu" names "SIGTERMInTheMenu").
inline std::string testNameOf(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    wordStart = false;
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P over cases that carry a `name`.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return testNameOf(info.param.name);
  }
};

inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kDown = "\x1b[B";

// The menu drops one key it finds waiting when it is drawn (a key pressed
// while it was drawn), so a script begins each visit to the menu with a
// spare key.
inline constexpr std::string_view kSpareKey = "x";

// The keys of a run read from a file or a pipe: a spare key for the menu,
// Down to the form `menuNumber` (1 to 4), Enter, each of `lines` ended by
// Enter, then a spare key and Escape at the menu, the last byte, which the
// end of input makes the Escape key.
inline std::string formScript(int menuNumber, const std::vector<std::string>& lines) {
  std::string keys(kSpareKey);
  for (int down = 1; down < menuNumber; ++down) keys += kDown;
  keys += kEnter;
  for (const std::string& line : lines) {
    keys += line;
    keys += kEnter;
  }
  keys += kSpareKey;
  keys += kEscape;
  return keys;
}

// The whole Courier form: a run that is not cut short writes CO-ZPH.APP.
inline std::string courierScript() {
  return formScript(kCourierMenuNumber, kCourierAnswers);
}

inline bool anyRowHas(const VtermScreen& term, std::string_view text) {
  for (int row = 1; row <= term.rows(); ++row) {
    if (term.text(row, 1, term.columns()).find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether `text` stands on `row` from `column`.
inline bool shows(const VtermScreen& term, int row, int column, std::string_view text) {
  return term.text(row, column, static_cast<int>(text.size())) == text;
}

inline bool menuShown(const VtermScreen& term) {
  return shows(term, kMenuStatusRow, kMenuStatusColumn, kMenuStatusText);
}

// Whether every cell of `row` from `first` to `last` has `colours`; a blank
// shows only its background, so only that is compared there.
inline bool rowHas(const VtermScreen& term, int row, int first, int last, PcColours colours) {
  for (int col = first; col <= last; ++col) {
    const std::optional<PcColours> shown = term.colours(row, col);
    if (term.glyph(row, col) == U' ' && !colours.blink) {
      if (!shown || shown->background != colours.background || shown->blink) return false;
    } else if (shown != std::optional{colours}) {
      return false;
    }
  }
  return true;
}

inline bool highlightOn(const VtermScreen& term, int row) {
  return rowHas(term, row, kMenuHighlightFirstColumn, kMenuHighlightLastColumn,
                kMenuHighlightColours);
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
  return shows(term, kClosingUploadRow, kClosingUploadColumn, kClosingUploadText) &&
         shows(term, kClosingCreditRow, kClosingCreditColumn, kClosingCreditText) &&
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
