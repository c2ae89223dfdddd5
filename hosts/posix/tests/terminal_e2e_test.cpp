// The whole program in a pseudo-terminal, its output read by an independent
// terminal emulator: what a candidate sees, and the terminal it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/timed_host.hpp"
#include "support/app_screens.hpp"
#include "support/pty_session.hpp"

namespace {

using testing_support::anyRowHas;
using testing_support::CaseName;
using testing_support::expectTerminalRestored;
using testing_support::highlightOn;
using testing_support::kClosingCreditColumn;
using testing_support::kClosingCreditRow;
using testing_support::kClosingCreditText;
using testing_support::kClosingUploadColumn;
using testing_support::kClosingUploadRow;
using testing_support::kClosingUploadText;
using testing_support::kMenuArtistRow;
using testing_support::kMenuCourierRow;
using testing_support::kMenuHighlightFirstColumn;
using testing_support::kMenuHighlightLastColumn;
using testing_support::kMenuItemColours;
using testing_support::kReportHitAnyKey;
using testing_support::menuReady;
using testing_support::menuShown;
using testing_support::PtySession;
using testing_support::rowHas;
using testing_support::shows;
using testing_support::VtermScreen;

bool rowBlank(const VtermScreen& term, int row) {
  return term.text(row, 1, term.columns()) == std::string(term.columns(), ' ');
}

constexpr std::chrono::milliseconds kPressInterval{100};
constexpr int kMaxPresses = 100;

// The closing screen as the program leaves it, and the terminal as it was.
void expectClosingScreenAndTerminalRestored(PtySession& app) {
  const VtermScreen& term = app.screen();
  EXPECT_TRUE(shows(term, kClosingUploadRow, kClosingUploadColumn, kClosingUploadText));
  EXPECT_TRUE(shows(term, kClosingCreditRow, kClosingCreditColumn, kClosingCreditText));
  EXPECT_TRUE(rowBlank(term, 24));
  EXPECT_TRUE(rowBlank(term, 25));
  EXPECT_FALSE(menuShown(term));
  EXPECT_EQ(term.cursor(), (console::Cursor{24, 1, true}));
  expectTerminalRestored(app);
}

TEST(TerminalEndToEnd, MenuMovesAndEscapeLeavesTheClosingScreen) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  EXPECT_TRUE(app.waitFor([](const VtermScreen& t) { return highlightOn(t, kMenuArtistRow); }));

  app.send("\x1b[B");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return highlightOn(t, kMenuCourierRow) && rowHas(t, kMenuArtistRow, kMenuHighlightFirstColumn,
                                                     kMenuHighlightLastColumn, kMenuItemColours);
  })) << "Down did not move the highlight";

  app.send("\x1b");
  ASSERT_EQ(app.waitExit(), std::optional{0});
  expectClosingScreenAndTerminalRestored(app);
}

struct WayOut {
  const char* name;
  std::vector<std::string> keys;
};

const std::vector<WayOut> kWaysOut = {
    {"End, Enter", {"\x1b[F", "\r"}},
    {"Home in application mode, Enter", {"\x1bOH", "\r"}},
    {"Up from Artist, Enter as LF", {"\x1b[A", "\n"}},
    {"an unknown key, then Escape", {"\x1b[5~", "\x1b"}},
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class EveryWayOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(EveryWayOut, GivesTheSameEnd) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady));
  for (const std::string& key : GetParam().keys) app.send(key);
  ASSERT_EQ(app.waitExit(), std::optional{0});
  expectClosingScreenAndTerminalRestored(app);
}

INSTANTIATE_TEST_SUITE_P(TerminalEndToEnd, EveryWayOut, ::testing::ValuesIn(kWaysOut), CaseName());

TEST(TerminalEndToEnd, CtrlCInAnAnswerEndsThroughTheReportAndRestoresTheTerminal) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady));
  app.send("\r");  // the Artist form
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return !menuShown(t); }));
  app.send("ab\x03");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return anyRowHas(t, "*Break*") && anyRowHas(t, kReportHitAnyKey);
  }));
  // Keys typed during the report's short pause are thrown away: keep
  // pressing until one counts.
  std::optional<int> status;
  for (int presses = 0; !status && presses < kMaxPresses; ++presses) {
    app.send("x");
    status = app.waitExit(kPressInterval);
  }
  ASSERT_EQ(status, std::optional{console::kExitBreak});
  EXPECT_TRUE(anyRowHas(app.screen(), "ab*Break*"));
  expectTerminalRestored(app);
}

// Limits asked for on the program's own terminal (an SSH login, say) end
// the full screen as they end a caller's: the line over the bottom row,
// status 1, and the terminal given back.
TEST(TerminalEndToEnd, AnIdleLimitEndsTheSessionAndRestoresTheTerminal) {
  testing_support::Launch launch;
  launch.arguments = {"--idle=0.02"};
  PtySession app(APPGEN_BINARY, launch);
  ASSERT_TRUE(app.waitFor(menuReady));
  ASSERT_EQ(app.waitExit(), std::optional{console::kExitSessionOver}) << "the session did not end";
  const std::string bottom = app.screen().text(console::kRows, 1, console::kColumns);
  EXPECT_NE(bottom.find(console::kIdleEnded), std::string::npos) << bottom;
  expectTerminalRestored(app);
}

TEST(TerminalEndToEnd, LargerTerminalIsBlankAroundTheScreen) {
  constexpr int kRows = 30;
  constexpr int kColumns = 100;
  PtySession app(APPGEN_BINARY, kRows, kColumns);
  // What the shell showed before the program: coloured text everywhere. The
  // program's output has not been read yet, so it comes after this.
  VtermScreen& term = app.terminal().screen();
  for (int row = 1; row <= kRows; ++row) {
    term.feed("\x1b[" + std::to_string(row) + "H\x1b[41m" + std::string(kColumns, '#'));
  }
  ASSERT_TRUE(app.waitFor(menuReady));
  for (int row = 1; row <= kRows; ++row) {
    const int first = row <= console::kRows ? console::kColumns + 1 : 1;
    for (int col = first; col <= kColumns; ++col) {
      EXPECT_EQ(term.glyph(row, col), U' ') << row << "," << col;
      EXPECT_TRUE(term.hasDefaultPen(row, col)) << row << "," << col;
    }
  }
  app.send("\x1b");
  EXPECT_EQ(app.waitExit(), std::optional{0});
}

}  // namespace
