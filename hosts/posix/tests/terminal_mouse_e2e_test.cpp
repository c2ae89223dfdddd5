// The built program on a pseudo-terminal with the mouse: clicks and the
// wheel as the emulator reports them in the SGR form, and the terminal's
// mouse mode and window title given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/app_screens.hpp"
#include "support/pty_session.hpp"

namespace {

using testing_support::Ending;
using testing_support::highlightOn;
using testing_support::Launch;
using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::VtermScreen;

constexpr std::string_view kShellTitle = "the shell's own title";
constexpr std::string_view kProgramTitle = "ZEPHRiON App Generator";
constexpr int kLabelColumn = 30;  // inside every item's label

// The program started under a window the shell had titled.
struct TitledSession {
  explicit TitledSession(std::vector<std::string> arguments = {})
      : app(APPGEN_BINARY, launch(arguments)) {
    // Fed before the program's first byte is read.
    app.terminal().screen().feed("\x1b]2;" + std::string(kShellTitle) + "\x07");
  }
  static Launch launch(std::vector<std::string> arguments) {
    Launch l;
    l.arguments = std::move(arguments);
    return l;
  }
  PtySession app;
};

bool questionShown(const VtermScreen& term) {
  return testing_support::shows(term, testing_support::kFormQuestionRow,
                                testing_support::kFormQuestionColumn,
                                testing_support::kFormHandleQuestion);
}

TEST(TerminalMouse, AClickOnEachItemMovesTheHighlightThereAndASecondStartsTheForm) {
  TitledSession session;
  PtySession& app = session.app;
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  EXPECT_EQ(app.screen().title(), kProgramTitle);
  ASSERT_TRUE(app.screen().mouseReporting());
  for (int row : {testing_support::kMenuQuitRow, testing_support::kMenuCourierRow,
                  testing_support::kMenuCoderRow, testing_support::kMenuArtistRow,
                  testing_support::kMenuCourierRow}) {
    SCOPED_TRACE(row);
    const std::string report = app.terminal().screen().clickAt(row, kLabelColumn);
    ASSERT_EQ(report.rfind("\x1b[<0;", 0), 0u) << "not an SGR report: " << report;
    app.send(report);
    ASSERT_TRUE(app.waitFor([row](const VtermScreen& term) { return highlightOn(term, row); }));
  }
  // On the highlighted item, Courier: its form.
  app.send(app.terminal().screen().clickAt(testing_support::kMenuCourierRow, kLabelColumn));
  ASSERT_TRUE(app.waitFor(questionShown)) << "the form did not start";
  // In a question the mouse does nothing: no text, no beep.
  app.send(app.terminal().screen().clickAt(20, 20));
  app.send("x");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& term) {
    return testing_support::shows(term, testing_support::kFormQuestionRow, 19, "x");
  }));
  EXPECT_EQ(app.screen().text(testing_support::kFormQuestionRow, 20, 3), "   ");
  EXPECT_EQ(app.screen().bells(), 0);
  app.sendSignal(SIGTERM);
  EXPECT_EQ(app.waitEnd(), std::optional{Ending::bySignal(SIGTERM)});
  EXPECT_FALSE(app.screen().mouseReporting());
  EXPECT_EQ(app.screen().title(), kShellTitle);
}

TEST(TerminalMouse, TheWheelMovesTheHighlight) {
  TitledSession session;
  PtySession& app = session.app;
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  // The wheel turned towards the user: button 65 at the pointer.
  app.send("\x1b[<65;30;15M");
  ASSERT_TRUE(app.waitFor(
      [](const VtermScreen& term) { return highlightOn(term, testing_support::kMenuCourierRow); }));
  app.send("\x1b[<64;30;15M");
  ASSERT_TRUE(app.waitFor(
      [](const VtermScreen& term) { return highlightOn(term, testing_support::kMenuArtistRow); }));
  app.send(testing_support::kEscape);
  EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
}

// However the program ends, the terminal reports no mouse and has the
// shell's title again.
TEST(TerminalMouse, MouseModeAndTitleComeBackOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> end;
    Ending ending;
  };
  const std::vector<Case> cases = {
      {"Escape", [](PtySession& app) { app.send(testing_support::kEscape); },
       Ending::exited(console::kExitNormal)},
      {"SIGTERM", [](PtySession& app) { app.sendSignal(SIGTERM); }, Ending::bySignal(SIGTERM)},
      {"SIGHUP", [](PtySession& app) { app.sendSignal(SIGHUP); }, Ending::bySignal(SIGHUP)},
      {"SIGSEGV", [](PtySession& app) { app.sendSignal(SIGSEGV); }, Ending::bySignal(SIGSEGV)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitledSession session;
    PtySession& app = session.app;
    ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
    ASSERT_TRUE(app.screen().mouseReporting());
    c.end(app);
    EXPECT_EQ(app.waitEnd(), std::optional{c.ending});
    EXPECT_FALSE(app.screen().mouseReporting());
    EXPECT_EQ(app.screen().title(), kShellTitle);
  }
}

TEST(TerminalMouse, NoMouseLeavesTheTerminalsSelectionAlone) {
  TitledSession session({"--no-mouse"});
  PtySession& app = session.app;
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  EXPECT_FALSE(app.screen().mouseReporting());
  EXPECT_EQ(app.screen().title(), kProgramTitle);
  app.send(testing_support::kEscape);
  EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
  EXPECT_EQ(app.screen().title(), kShellTitle);
}

}  // namespace
