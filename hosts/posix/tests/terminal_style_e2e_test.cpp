// The built program on a pseudo-terminal in each way a terminal may take
// its output: the ANSI colours or the CGA ones in direct colour, as
// COLORTERM tells or an option forces, and UTF-8 or CP437 bytes. Every cell
// of the menu is judged by an independent emulator against the program's
// own screen, and the shell that follows carries its own colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/terminal_style.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/menu_screens.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using console::Palette;
using testing_support::Launch;
using testing_support::PtySession;
using testing_support::VtermScreen;

constexpr int kShellRow = 24;  // where the shell goes on after the closing screen
constexpr std::string_view kShellText = "$ the shell goes on";

// The cells of the emulator that do not show `wanted` with `palette`'s
// colours, as "row,column" for a message; "" when all do. The title's row
// is compared in its colours only, since the title moves; a blank only in
// its background, which is all it shows.
std::string cellsNotShowing(const VtermScreen& term, const console::Screen& wanted,
                            Palette palette) {
  std::string wrong;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell cell = wanted.at(row, col);
      const bool glyphOk = row == testing_support::kMenuTitleRow ||
                           term.glyph(row, col) == console::cp437::glyph(cell.ch);
      const bool blank = console::cp437::glyph(cell.ch) == U' ' && !cell.blinks();
      const bool coloursOk =
          blank ? testing_support::hasBackgroundOf(term, row, col, cell.attr, palette)
                : testing_support::hasColoursOf(term, row, col, cell.attr, palette);
      if (!glyphOk || !coloursOk) wrong += std::to_string(row) + "," + std::to_string(col) + " ";
    }
  }
  return wrong;
}

struct StyleCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> colorTerm;  // nothing: unset
  bool cp437 = false;                    // the terminal reads CP437
  Palette palette;                       // what the program must draw in
};

const std::vector<StyleCase> kStyleCases = {
    {"no COLORTERM", {}, std::nullopt, false, Palette::Ansi},
    {"COLORTERM truecolor", {}, "truecolor", false, Palette::Cga},
    {"COLORTERM 24bit", {}, "24bit", false, Palette::Cga},
    {"COLORTERM of another kind", {}, "256color", false, Palette::Ansi},
    {"ansi forced on a direct colour terminal",
     {"--palette=ansi"},
     "truecolor",
     false,
     Palette::Ansi},
    {"cga forced without COLORTERM", {"--palette=cga"}, std::nullopt, false, Palette::Cga},
    {"cga forced on another kind", {"--palette=cga"}, "256color", false, Palette::Cga},
    {"utf-8 asked for", {"--charset=utf-8"}, std::nullopt, false, Palette::Ansi},
    {"cp437", {"--charset=cp437"}, std::nullopt, true, Palette::Ansi},
    {"cp437 in direct colour", {"--charset=cp437"}, "truecolor", true, Palette::Cga},
    {"cp437 with cga forced",
     {"--charset=cp437", "--palette=cga"},
     std::nullopt,
     true,
     Palette::Cga},
};

void PrintTo(const StyleCase& c, std::ostream* out) {
  *out << c.name;
}

Launch launchFor(const StyleCase& c) {
  Launch launch;
  launch.arguments = c.arguments;
  if (c.colorTerm) launch.environment.push_back("COLORTERM=" + *c.colorTerm);
  launch.cp437Terminal = c.cp437;
  return launch;
}

class StyleEndToEnd : public ::testing::TestWithParam<StyleCase> {};

// The menu at its first frame and after a move, cell for cell in the
// colours and glyphs the program holds; then the closing screen, below
// which the shell's text and the rest of its rows carry the terminal's own
// colours.
TEST_P(StyleEndToEnd, EveryCellOfTheMenuAndTheShellAfterIt) {
  const StyleCase& c = GetParam();
  PtySession app(APPGEN_BINARY, launchFor(c));
  struct Step {
    const char* name;
    std::string_view key;
    int downs;
  };
  const std::vector<Step> steps = {{"first frame", "", 0},
                                   {"after Down", testing_support::kDown, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const console::Screen wanted = testing_support::menuScreen(step.downs);
    if (!step.key.empty()) {
      // The menu drops a key that comes while its first frame goes out; it
      // reads keys once the title sweeps.
      ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "the title never showed";
      app.send(step.key);
    }
    std::string wrong;
    ASSERT_TRUE(app.waitFor([&](const VtermScreen& term) {
      wrong = cellsNotShowing(term, wanted, c.palette);
      return wrong.empty();
    })) << "cells not as the program holds them: "
        << wrong;
  }
  app.send(testing_support::kEscape);
  ASSERT_EQ(app.waitExit(), std::optional{console::kExitNormal});
  EXPECT_TRUE(testing_support::closingScreenShown(app.screen()));

  VtermScreen& shell = app.terminal().screen();
  ASSERT_EQ(shell.cursor(), (console::Cursor{kShellRow, 1, true}));
  shell.feed(std::string(kShellText) + "\r\n$ ");
  EXPECT_EQ(shell.text(kShellRow, 1, static_cast<int>(kShellText.size())), kShellText);
  for (int row = kShellRow; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      EXPECT_TRUE(shell.hasDefaultPen(row, col)) << "cell " << row << "," << col;
    }
  }
  testing_support::expectTerminalRestored(app);
}

INSTANTIATE_TEST_SUITE_P(Styles, StyleEndToEnd, ::testing::ValuesIn(kStyleCases),
                         testing_support::CaseName());

// A CP437 terminal sends é as its code 0x82, a UTF-8 one as two bytes: the
// application file holds the same code either way.
TEST(StyleEndToEnd, Cp437InputReachesTheAnswerAsItsCodes) {
  constexpr std::size_t kCityAnswer = 3;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool cp437Terminal;
    std::string city;  // as the terminal sends it
  };
  const std::vector<Case> cases = {
      {"utf-8", {}, false, "B\xc3\xa9rg\xc3\xa9n \xe2\x96\x91"},
      {"cp437", {"--charset=cp437"}, true, "B\x82rg\x82n \xb0"},
  };
  const std::string cityInFile = "B\x82rg\x82n \xb0";
  std::vector<std::string> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.arguments = c.arguments;
    launch.cp437Terminal = c.cp437Terminal;
    PtySession app(APPGEN_BINARY, launch);
    ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
    app.send(testing_support::kDown);
    app.send(testing_support::kEnter);
    ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
      return testing_support::anyRowHas(t, testing_support::kFormHandleQuestion);
    }));
    for (std::size_t i = 0; i < testing_support::kCourierAnswers.size(); ++i) {
      app.send(i == kCityAnswer ? c.city : testing_support::kCourierAnswers[i]);
      app.send(testing_support::kEnter);
    }
    ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "the menu did not come back";
    files.push_back(testing_support::readFile(app.workingDirectory() + "/CO-ZPH.APP"));
    EXPECT_NE(files.back().find(cityInFile), std::string::npos);
    app.send(testing_support::kEscape);
    EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
  }
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], files[1]);
}

// Where TERM names no terminal that can draw (dumb, or none at all) the
// program goes line by line and says so on standard error, unless told
// --full-screen; a TERM without a terminfo entry keeps the full screen in
// colour.
TEST(TerminalKinds, DumbOrUnnamedTerminalsGetPlainModeUnlessTold) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    bool plain;
    bool colour;  // dumb's terminfo entry has no colours
  };
  const std::vector<Case> cases = {
      {"TERM=dumb", {"TERM=dumb"}, {}, true, false},
      {"no TERM", {"TERM"}, {}, true, false},
      {"TERM=dumb with --full-screen", {"TERM=dumb"}, {"--full-screen"}, false, false},
      {"a TERM with no terminfo entry", {"TERM=no-such-terminal-anywhere"}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.environment = c.environment;
    launch.arguments = c.arguments;
    PtySession app(APPGEN_BINARY, launch);
    if (c.plain) {
      ASSERT_TRUE(app.waitFor([](const VtermScreen& term) {
        return testing_support::anyRowHas(term, "1 Apply to be an Artist");
      })) << "no numbered list";
      EXPECT_FALSE(testing_support::menuShown(app.screen()));
      const std::string errors = app.errors();
      EXPECT_NE(errors.find(c.environment.front() == "TERM" ? "TERM is not set" : "TERM is dumb"),
                std::string::npos)
          << errors;
      EXPECT_NE(errors.find("--full-screen"), std::string::npos) << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      app.send("5\r");
      EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
    } else {
      ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
      EXPECT_EQ(testing_support::highlightOn(app.screen(), testing_support::kMenuArtistRow),
                c.colour);
      EXPECT_EQ(app.errors(), "");
      app.send(testing_support::kEscape);
      EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
    }
  }
}

// Without colour (NO_COLOR set and not empty, a terminal of fewer than 8
// colours, or --palette=mono) the menu stands in the terminal's own
// colours: the highlight reversed and bold, the title's bar reversed, the
// menu's rows bold. --palette still forces colours.
TEST(TerminalKinds, NoColourWhereAskedOrWhereTheTerminalHasFew) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    bool mono;
  };
  const std::vector<Case> cases = {
      {"NO_COLOR=1", {"NO_COLOR=1"}, {}, true},
      {"NO_COLOR empty", {"NO_COLOR="}, {}, false},
      {"TERM=vt100", {"TERM=vt100"}, {}, true},
      {"--palette=mono", {}, {"--palette=mono"}, true},
      {"--palette=ansi over NO_COLOR", {"NO_COLOR=1"}, {"--palette=ansi"}, false},
  };
  using testing_support::kMenuArtistRow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.environment = c.environment;
    launch.arguments = c.arguments;
    PtySession app(APPGEN_BINARY, launch);
    ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
    const VtermScreen& term = app.screen();
    constexpr int kLabelColumn = 30;  // inside "Apply to be an Artist"
    constexpr int kTitleLaneColumn = 70;
    if (c.mono) {
      for (const auto& [row, col] : {std::pair{kMenuArtistRow, kLabelColumn},
                                     std::pair{testing_support::kMenuCourierRow, kLabelColumn},
                                     std::pair{testing_support::kMenuTitleRow, kTitleLaneColumn}}) {
        EXPECT_TRUE(term.hasDefaultColours(row, col)) << row << "," << col;
      }
      const VtermScreen::Attributes highlight = term.attributes(kMenuArtistRow, kLabelColumn);
      EXPECT_TRUE(highlight.reverse && highlight.bold);
      const VtermScreen::Attributes item =
          term.attributes(testing_support::kMenuCourierRow, kLabelColumn);
      EXPECT_TRUE(item.bold && !item.reverse);
      EXPECT_TRUE(term.attributes(testing_support::kMenuTitleRow, kTitleLaneColumn).reverse);
    } else {
      EXPECT_TRUE(testing_support::highlightOn(term, kMenuArtistRow));
    }
    app.send(testing_support::kEscape);
    EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
  }
}

}  // namespace
