// The program inside tmux, a terminal with its own idea of keys and
// colours: keys go in with send-keys as tmux itself sends them, the screen
// comes back with capture-pane and its colour codes are read back into PC
// colours cell by cell (support/tmux_pane.hpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/menu_screens.hpp"
#include "support/program_path.hpp"
#include "support/temporary_directory.hpp"
#include "support/tmux_pane.hpp"
#include "support/vterm_screen.hpp"

namespace {

using testing_support::CaseName;
using testing_support::findInPath;
using testing_support::kClosingCreditColours;
using testing_support::kClosingCreditColumn;
using testing_support::kClosingCreditRow;
using testing_support::kClosingCreditText;
using testing_support::kClosingUploadColours;
using testing_support::kClosingUploadColumn;
using testing_support::kClosingUploadRow;
using testing_support::kClosingUploadText;
using testing_support::kMenuArtistLabel;
using testing_support::kMenuArtistRow;
using testing_support::kMenuCoderRow;
using testing_support::kMenuCourierRow;
using testing_support::kMenuHighlightColours;
using testing_support::kMenuHighlightFirstColumn;
using testing_support::kMenuHighlightLastColumn;
using testing_support::kMenuItemColours;
using testing_support::kMenuQuitRow;
using testing_support::kMenuStatusColours;
using testing_support::kMenuStatusColumn;
using testing_support::kMenuStatusRow;
using testing_support::kMenuStatusText;
using testing_support::kMenuTitleRow;
using testing_support::PcColours;
using namespace std::chrono_literals;

using testing_support::tmux::Pane;
using testing_support::tmux::PaneCell;
constexpr std::string_view kTmux = "tmux";
constexpr std::string_view kScreen = "screen";
constexpr std::string_view kTerminalType = "tmux-256color";
// Waits are for slow machines: each ends as soon as its condition holds.
constexpr auto kScreenWait = 10s;
constexpr auto kPollInterval = 20ms;

constexpr int kShellRow = 24;  // where the shell goes on after the program
constexpr std::string_view kShellText = "the shell goes on";

// A cell's colours; nothing where either is the terminal's default.
std::optional<PcColours> colours(const PaneCell& cell) {
  if (!cell.foreground || !cell.background) return std::nullopt;
  return PcColours{*cell.foreground, *cell.background, cell.blink};
}

// A blank shows only its background, so only that is compared: tmux keeps
// no foreground for a cell erased in the pen's colours.
bool coloured(const Pane& pane, int row, int first, int last, PcColours wanted) {
  for (int col = first; col <= last; ++col) {
    const PaneCell cell = pane.at(row, col);
    const bool same = cell.glyph == U' ' ? cell.background == std::optional{wanted.background}
                                         : colours(cell) == std::optional{wanted};
    if (!same) return false;
  }
  return true;
}

// Only the colours are expected in the capture: any other SGR parameter is
// a fault of the program or of this reading of it.
void expectOnlyColours(const Pane& pane) {
  if (!pane.unknownParameters().empty()) {
    throw std::runtime_error("unexpected SGR parameter " +
                             std::to_string(pane.unknownParameters().front()));
  }
}

// How the pane runs the program.
struct TmuxRun {
  // Inside GNU screen with its defaults for drawing (only its start-up
  // message off, and no detaching when the test's tmux server goes),
  // which erases in the terminal's default colours whatever the pen.
  bool insideScreen = false;
  // Shell commands run in the pane once the program has ended.
  std::string afterwards = {};
  // The window's rows.
  int rows = console::kRows;
};

// The program in a tmux pane of 80 columns, the last screen kept once it
// ends; the terminal has not told of direct colour (no COLORTERM).
class TmuxSession {
 public:
  explicit TmuxSession(const TmuxRun& how = {}) : session_(program(how), options(how)) {}

  void sendKey(const std::string& name) { session_.key(name); }
  // Text as it stands, typed into the pane.
  void sendText(const std::string& text) {
    if (!text.empty()) session_.literal(text);
  }
  void resize(int rows) { session_.resize(rows); }
  std::filesystem::path workDirectory() const { return session_.workDirectory(); }
  std::string query(const std::string& format) { return session_.query(format); }
  std::optional<int> waitExit() { return session_.waitExit(); }
  Pane capture() {
    Pane pane = session_.capture();
    expectOnlyColours(pane);
    return pane;
  }
  bool waitFor(const std::function<bool(const Pane&)>& done) {
    return session_.waitFor([&](const Pane& pane) {
      expectOnlyColours(pane);
      return done(pane);
    });
  }

 private:
  static testing_support::tmux::SessionOptions options(const TmuxRun& how) {
    testing_support::tmux::SessionOptions chosen;
    chosen.afterwards = how.afterwards;
    chosen.terminalType = kTerminalType;
    chosen.unset = {"COLORTERM"};
    chosen.rows = how.rows;
    chosen.wait = kScreenWait;
    chosen.pollInterval = kPollInterval;
    return chosen;
  }

  std::vector<std::string> program(const TmuxRun& how) {
    if (!how.insideScreen) return {APPGEN_BINARY};
    const std::filesystem::path sockets = screen_.path() / "sockets";
    std::filesystem::create_directory(sockets);
    std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
    // With autodetach off, the hang-up of the pane when the tmux server
    // is killed ends screen and the program, instead of leaving both
    // running detached after the test.
    std::ofstream(screen_.path() / "screenrc") << "startup_message off\nautodetach off\n";
    // -U: the pane is UTF-8 whatever the locale says (none, in a bare
    // environment such as a CI runner's, would make screen take it for
    // ASCII and garble the glyphs).
    return {"/usr/bin/env", "SCREENDIR=" + sockets.string(),        *findInPath(kScreen), "-U",
            "-c",           (screen_.path() / "screenrc").string(), APPGEN_BINARY};
  }

  // GNU screen's own directory, its sockets and its settings: made before
  // the session that uses it.
  testing_support::TemporaryDirectory screen_{"appgen-screen-"};
  testing_support::tmux::Session session_;
};

bool menuShown(const Pane& pane) {
  return pane.text(kMenuStatusRow, kMenuStatusColumn, static_cast<int>(kMenuStatusText.size())) ==
         kMenuStatusText;
}

// The menu takes keys once its title has made the first step (the poll
// before it drops a key typed while the menu was drawn).
bool menuReady(const Pane& pane) {
  return menuShown(pane) &&
         pane.text(kMenuTitleRow, 1, console::kColumns).find(testing_support::kMenuTitle) !=
             std::string::npos;
}

// The highlight on `row` and every other item plain.
bool highlightOnlyOn(const Pane& pane, int row) {
  for (int item = kMenuArtistRow; item <= kMenuQuitRow; ++item) {
    const PcColours wanted = item == row ? kMenuHighlightColours : kMenuItemColours;
    if (!coloured(pane, item, kMenuHighlightFirstColumn, kMenuHighlightLastColumn, wanted)) {
      return false;
    }
  }
  return true;
}

// The cells of `pane` that do not show `wanted`'s colours (a blank only its
// background), as "row,column" for a message; "" when all do. The title's
// row is compared in its colours only, since the title moves.
std::string cellsInOtherColours(const Pane& pane, const console::Screen& wanted) {
  std::string wrong;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell cell = wanted.at(row, col);
      const PcColours look{cell.foreground(), cell.background(), false};
      const bool glyphOk =
          row == kMenuTitleRow || pane.at(row, col).glyph == console::cp437::glyph(cell.ch);
      if (!glyphOk || !coloured(pane, row, col, col, look)) {
        wrong += std::to_string(row) + "," + std::to_string(col) + " ";
      }
    }
  }
  return wrong;
}

// Every cell of rows `first` to `last` blank or not, in the terminal's own
// colours.
bool inDefaultColours(const Pane& pane, int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const PaneCell cell = pane.at(row, col);
      if (colours(cell) || cell.background) return false;
    }
  }
  return true;
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!findInPath(kTmux)) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TmuxTest, MenuCellsAndColoursAsTmuxKeepsThem) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.waitFor(menuShown)) << "no menu";
  EXPECT_EQ(tmux.query("#{pane_width}x#{pane_height}"), "80x25\n");
  const Pane pane = tmux.capture();
  ASSERT_EQ(pane.rows(), console::kRows);
  const int statusLast = kMenuStatusColumn + static_cast<int>(kMenuStatusText.size()) - 1;
  EXPECT_TRUE(coloured(pane, kMenuStatusRow, kMenuStatusColumn, statusLast, kMenuStatusColours));
  EXPECT_TRUE(highlightOnlyOn(pane, kMenuArtistRow));
  EXPECT_EQ(pane.text(kMenuArtistRow, kMenuHighlightFirstColumn,
                      static_cast<int>(kMenuArtistLabel.size())),
            kMenuArtistLabel);
}

TEST_F(TmuxTest, KeysAsTmuxSendsThemMoveTheHighlight) {
  struct Step {
    std::string key;
    int row;  // where the highlight is afterwards
  };
  const std::vector<Step> steps = {
      {"Down", kMenuCourierRow}, {"End", kMenuQuitRow},    {"Up", kMenuCoderRow},
      {"Home", kMenuQuitRow},    {"Down", kMenuArtistRow}, {"Up", kMenuQuitRow},
  };
  TmuxSession tmux;
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    tmux.sendKey(step.key);
    ASSERT_TRUE(tmux.waitFor([&](const Pane& p) { return highlightOnlyOn(p, step.row); }))
        << "the highlight is not on row " << step.row;
  }
}

// Key names as send-keys knows them.
struct WayOut {
  const char* name;
  std::vector<std::string> keys;
};

const std::vector<WayOut> kWaysOut = {
    {"Escape", {"Escape"}},
    {"End, Enter", {"End", "Enter"}},
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class TmuxWayOut : public TmuxTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TmuxWayOut, LeavesTheClosingScreen) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  for (const std::string& key : GetParam().keys) tmux.sendKey(key);
  ASSERT_EQ(tmux.waitExit(), std::optional{0});
  const Pane pane = tmux.capture();
  const int uploadLast = kClosingUploadColumn + static_cast<int>(kClosingUploadText.size()) - 1;
  const int creditLast = kClosingCreditColumn + static_cast<int>(kClosingCreditText.size()) - 1;
  EXPECT_EQ(pane.text(kClosingUploadRow, kClosingUploadColumn,
                      static_cast<int>(kClosingUploadText.size())),
            kClosingUploadText);
  EXPECT_TRUE(
      coloured(pane, kClosingUploadRow, kClosingUploadColumn, uploadLast, kClosingUploadColours));
  EXPECT_EQ(pane.text(kClosingCreditRow, kClosingCreditColumn,
                      static_cast<int>(kClosingCreditText.size())),
            kClosingCreditText);
  EXPECT_TRUE(
      coloured(pane, kClosingCreditRow, kClosingCreditColumn, creditLast, kClosingCreditColours));
  EXPECT_TRUE(pane.blank(24));
  EXPECT_TRUE(pane.blank(25));
  EXPECT_FALSE(menuShown(pane));
  // The cursor at the start of row 24, shown again.
  EXPECT_EQ(tmux.query("#{cursor_y} #{cursor_x} #{cursor_flag}"), "23 0 1\n");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, TmuxWayOut, ::testing::ValuesIn(kWaysOut), CaseName());

// GNU screen erases in its default background whatever the pen (its
// default "defbce off"): a blank in a colour must be written, not erased.
TEST_F(TmuxTest, InsideGnuScreenEveryBlankKeepsItsColour) {
  if (!findInPath(kScreen)) GTEST_SKIP() << "GNU screen is not installed";
  TmuxSession tmux({.insideScreen = true});
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  struct Step {
    const char* name;
    std::optional<std::string> key;
    int row;  // where the highlight is afterwards
    int downs;
  };
  const std::vector<Step> steps = {
      {"first frame", std::nullopt, kMenuArtistRow, 0},
      {"after Down", "Down", kMenuCourierRow, 1},
      {"after another Down", "Down", kMenuCourierRow + 1, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.key) tmux.sendKey(*step.key);
    ASSERT_TRUE(tmux.waitFor([&](const Pane& p) { return highlightOnlyOn(p, step.row); }));
    const console::Screen wanted = testing_support::menuScreen(step.downs);
    // The sweep may be drawing while the pane is read: a cell wrong in one
    // capture and right in the next is no fault.
    std::string wrong;
    EXPECT_TRUE(tmux.waitFor([&](const Pane& p) {
      wrong = cellsInOtherColours(p, wanted);
      return wrong.empty();
    })) << "cells in other colours: "
        << wrong;
  }
}

TEST_F(TmuxTest, TheShellGoesOnInItsOwnColoursBelowTheClosingScreen) {
  TmuxSession tmux({.afterwards = "printf '" + std::string(kShellText) + "\\n';"});
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  tmux.sendKey("Escape");
  ASSERT_EQ(tmux.waitExit(), std::optional{0});
  ASSERT_TRUE(tmux.waitFor([](const Pane& p) {
    return p.text(kShellRow, 1, static_cast<int>(kShellText.size())) == kShellText;
  }));
  const Pane pane = tmux.capture();
  EXPECT_TRUE(inDefaultColours(pane, kShellRow, console::kRows));
  // The closing screen above keeps its colours.
  const int creditLast = kClosingCreditColumn + static_cast<int>(kClosingCreditText.size()) - 1;
  EXPECT_TRUE(
      coloured(pane, kClosingCreditRow, kClosingCreditColumn, creditLast, kClosingCreditColours));
}

// A terminal of 80x24, as most open: the menu shows its rows 2-25 and
// sweeps, a form its rows 1-24 and takes its answers, and a resize to 80x25
// and back in the middle of the form shows the right rows each time; the
// file is the one the full screen writes.
TEST_F(TmuxTest, On80x24TheMenuTheFormAndTheClosingScreenShowTheirRows) {
  TmuxRun how;
  how.rows = console::kRows - 1;
  TmuxSession tmux(how);
  // The menu's rows 2-25 on the pane's 1-24.
  const auto menuIn24Rows = [](const Pane& p) {
    return p.text(kMenuStatusRow - 1, kMenuStatusColumn,
                  static_cast<int>(kMenuStatusText.size())) == kMenuStatusText &&
           p.text(kMenuTitleRow - 1, 1, console::kColumns).find(testing_support::kMenuTitle) !=
               std::string::npos &&
           p.text(console::kRows - 1, 8, 3) == "App";  // the credits' row 25
  };
  ASSERT_TRUE(tmux.waitFor(menuIn24Rows)) << "no menu in 24 rows";
  EXPECT_EQ(tmux.query("#{pane_width}x#{pane_height}"), "80x24\n");
  const std::string firstTitleRow = tmux.capture().text(kMenuTitleRow - 1, 1, console::kColumns);
  ASSERT_TRUE(tmux.waitFor([&](const Pane& p) {
    return p.text(kMenuTitleRow - 1, 1, console::kColumns) != firstTitleRow;
  })) << "the title does not sweep";

  tmux.sendKey("Down");
  tmux.sendKey("Enter");
  const auto questionOnRow12 = [](const Pane& p) {
    return p.text(testing_support::kFormQuestionRow, testing_support::kFormQuestionColumn,
                  static_cast<int>(testing_support::kFormHandleQuestion.size())) ==
           testing_support::kFormHandleQuestion;
  };
  ASSERT_TRUE(tmux.waitFor(questionOnRow12)) << "no question on row 12 of 24";
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  const std::size_t half = answers.size() / 2;
  for (std::size_t k = 0; k < answers.size(); ++k) {
    if (k == half) {
      // Mid-form: the whole screen at 25 rows, then its rows 1-24 again,
      // the form's picture at the top each time.
      for (const int rows : {console::kRows, console::kRows - 1}) {
        SCOPED_TRACE(rows);
        tmux.resize(rows);
        ASSERT_TRUE(tmux.waitFor([&](const Pane& p) {
          return p.rows() == rows && p.text(8, 1, 3) == "\u2500\u2500\u2500";  // the rule
        })) << "the form did not come back at "
            << rows << " rows";
      }
    }
    tmux.sendText(answers[k]);
    tmux.sendKey("Enter");
  }
  ASSERT_TRUE(tmux.waitFor(menuIn24Rows)) << "no menu after the form";
  std::ifstream written(tmux.workDirectory() / "CO-ZPH.APP", std::ios::binary);
  std::ifstream expected(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture,
                         std::ios::binary);
  ASSERT_TRUE(written) << "no application file";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            std::string(std::istreambuf_iterator<char>(expected), {}));

  tmux.sendKey("Escape");
  ASSERT_EQ(tmux.waitExit(), std::optional{0});
  const Pane closing = tmux.capture();
  EXPECT_EQ(closing.text(kClosingUploadRow, testing_support::kClosingUploadColumn,
                         static_cast<int>(testing_support::kClosingUploadText.size())),
            testing_support::kClosingUploadText);
  EXPECT_EQ(closing.text(kClosingCreditRow, kClosingCreditColumn,
                         static_cast<int>(kClosingCreditText.size())),
            kClosingCreditText);
}

}  // namespace
