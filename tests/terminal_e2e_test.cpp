// The whole program in a pseudo-terminal, its output read by an independent
// terminal emulator: what a candidate sees, and the terminal it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/app_screens.hpp"
#include "support/pty_session.hpp"

namespace {

using testing_support::anyRowHas;
using testing_support::expectTerminalRestored;
using testing_support::menuReady;
using testing_support::menuShown;
using testing_support::PcColours;
using testing_support::PtySession;
using testing_support::VtermScreen;

constexpr int kHighlightFirstColumn = 25;
constexpr int kHighlightLastColumn = 55;
constexpr int kArtistRow = 15;
constexpr int kCourierRow = 16;
constexpr PcColours kHighlight{15, 1, false};  // white on blue
constexpr PcColours kItem{15, 0, false};       // white on black

constexpr int kUploadRow = 9;  // printed on row 10, then scrolled up by the last line
constexpr int kUploadColumn = 15;
constexpr std::string_view kUploadText = "Please upload your Application to The Quiet Harbour";
constexpr int kCreditRow = 23;
constexpr int kCreditColumn = 2;
constexpr std::string_view kCreditText = "Programmed By: Crimson Outcast";

bool rowHas(const VtermScreen& term, int row, int first, int last, PcColours colours) {
  for (int col = first; col <= last; ++col) {
    if (term.colours(row, col) != std::optional{colours}) return false;
  }
  return true;
}

bool highlightOn(const VtermScreen& term, int row) {
  return rowHas(term, row, kHighlightFirstColumn, kHighlightLastColumn, kHighlight);
}

bool rowBlank(const VtermScreen& term, int row) {
  return term.text(row, 1, term.columns()) == std::string(term.columns(), ' ');
}

constexpr std::chrono::milliseconds kPressInterval{100};
constexpr int kMaxPresses = 100;

// The closing screen as the program leaves it, and the terminal as it was.
void expectClosingScreenAndTerminalRestored(PtySession& app) {
  const VtermScreen& term = app.screen();
  EXPECT_EQ(term.text(kUploadRow, kUploadColumn, static_cast<int>(kUploadText.size())),
            kUploadText);
  EXPECT_EQ(term.text(kCreditRow, kCreditColumn, static_cast<int>(kCreditText.size())),
            kCreditText);
  EXPECT_TRUE(rowBlank(term, 24));
  EXPECT_TRUE(rowBlank(term, 25));
  EXPECT_FALSE(menuShown(term));
  EXPECT_EQ(term.cursor(), (console::Cursor{24, 1, true}));
  expectTerminalRestored(app);
}

TEST(TerminalEndToEnd, MenuMovesAndEscapeLeavesTheClosingScreen) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  EXPECT_TRUE(app.waitFor([](const VtermScreen& t) { return highlightOn(t, kArtistRow); }));

  app.send("\x1b[B");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return highlightOn(t, kCourierRow) &&
           rowHas(t, kArtistRow, kHighlightFirstColumn, kHighlightLastColumn, kItem);
  })) << "Down did not move the highlight";

  app.send("\x1b");
  ASSERT_EQ(app.waitExit(), std::optional{0});
  expectClosingScreenAndTerminalRestored(app);
}

TEST(TerminalEndToEnd, EverySpellingOfTheWayOutGivesTheSameEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"End, Enter", {"\x1b[F", "\r"}},
      {"Home in application mode, Enter", {"\x1bOH", "\r"}},
      {"Up from Artist, Enter as LF", {"\x1b[A", "\n"}},
      {"an unknown key, then Escape", {"\x1b[5~", "\x1b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession app(APPGEN_BINARY);
    ASSERT_TRUE(app.waitFor(menuReady));
    for (const std::string& key : c.keys) app.send(key);
    ASSERT_EQ(app.waitExit(), std::optional{0});
    expectClosingScreenAndTerminalRestored(app);
  }
}

TEST(TerminalEndToEnd, CtrlCInAnAnswerEndsThroughTheReportAndRestoresTheTerminal) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady));
  app.send("\r");  // the Artist form
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return !menuShown(t); }));
  app.send("ab\x03");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return anyRowHas(t, "*Break*") && anyRowHas(t, "Hit any key to return to system");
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
