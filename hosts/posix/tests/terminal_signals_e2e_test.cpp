// The built program in a pseudo-terminal, ended or stopped by signals from
// outside and by the terminal going away: the terminal comes back as it was
// every time, the exit status tells what happened, no file is left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/app_screens.hpp"
#include "support/pty_session.hpp"

namespace {

using testing_support::anyRowHas;
using testing_support::CaseName;
using testing_support::Ending;
using testing_support::kEnter;
using testing_support::kEscape;
using testing_support::kFormHandleQuestion;
using testing_support::kFormQuestionColumn;
using testing_support::kFormQuestionRow;
using testing_support::kMenuCursorRow;
using testing_support::kMenuTitleRow;
using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::sameSettings;
using testing_support::screenRows;
using testing_support::VtermScreen;

constexpr std::string_view kTyped = "ab";
// The question, the prompt's blank, the typing.
const std::string kHandleTyped = std::string(kFormHandleQuestion) + " " + std::string(kTyped);
const console::Cursor kFormCursor{
    kFormQuestionRow, kFormQuestionColumn + static_cast<int>(kHandleTyped.size()), true};
constexpr console::Cursor kMenuCursor{kMenuCursorRow, 1, true};

enum class Place { Menu, Form };

// Starts the program and brings it to `place`: the menu with the title
// sweeping (its first step done, which leaves the cursor below the title
// row), or the Artist form with a handle half typed.
void reach(PtySession& app, Place place) {
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  if (place == Place::Menu) return;
  app.send(kEnter);
  app.send(kTyped);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return t.text(kFormQuestionRow, kFormQuestionColumn, static_cast<int>(kHandleTyped.size())) ==
           kHandleTyped;
  })) << "no form";
}

struct Signalling {
  const char* name;
  Place place;
  int signal;
};

const std::vector<Signalling> kSignallings = {
    {"SIGTERM in the menu", Place::Menu, SIGTERM}, {"SIGTERM in a form", Place::Form, SIGTERM},
    {"SIGHUP in the menu", Place::Menu, SIGHUP},   {"SIGQUIT in a form", Place::Form, SIGQUIT},
    {"SIGINT in the menu", Place::Menu, SIGINT},   {"SIGINT in a form", Place::Form, SIGINT},
    {"SIGSEGV in a form", Place::Form, SIGSEGV},   {"SIGABRT in the menu", Place::Menu, SIGABRT},
    {"SIGBUS in the menu", Place::Menu, SIGBUS},   {"SIGFPE in a form", Place::Form, SIGFPE},
};

void PrintTo(const Signalling& signalling, std::ostream* out) {
  *out << signalling.name;
}

class SignalFromOutside : public ::testing::TestWithParam<Signalling> {};

TEST_P(SignalFromOutside, EndsTheProgramAndGivesTheTerminalBack) {
  const Signalling& c = GetParam();
  PtySession app(APPGEN_BINARY);
  reach(app, c.place);
  const std::vector<std::string> last = screenRows(app.screen(), kMenuTitleRow);
  app.sendSignal(c.signal);
  ASSERT_EQ(app.waitEnd(), std::optional{Ending::bySignal(c.signal)});
  EXPECT_TRUE(sameSettings(app.terminal().settings(), app.settingsBefore()));
  EXPECT_EQ(app.screen().cursor(), c.place == Place::Menu ? kMenuCursor : kFormCursor);
  EXPECT_EQ(screenRows(app.screen(), kMenuTitleRow), last) << "the last screen stays";
  testing_support::expectTerminalRestored(app);
  EXPECT_TRUE(app.files().empty());
  EXPECT_EQ(app.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(TerminalSignalsEndToEnd, SignalFromOutside,
                         ::testing::ValuesIn(kSignallings), CaseName());

TEST(TerminalSignalsEndToEnd, SignalsBlockedByWhatStartedTheProgramStillEndIt) {
  // A node runner or a harness may hand its blocked signals on; a hang-up
  // or a kill must still end the program and give the terminal back.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    testing_support::Launch launch;
    launch.blockedSignals = {SIGTERM, SIGHUP, SIGINT, SIGWINCH};
    PtySession app(APPGEN_BINARY, launch);
    reach(app, Place::Menu);
    app.sendSignal(signal);
    ASSERT_EQ(app.waitEnd(), std::optional{Ending::bySignal(signal)});
    testing_support::expectTerminalRestored(app);
  }
}

TEST(TerminalSignalsEndToEnd, AHangUpEndsTheProgramAtOnce) {
  PtySession app(APPGEN_BINARY);
  reach(app, Place::Form);
  app.terminal().closeMaster();
  // The terminal reads as ended: the program ends as at the end of any input.
  EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(console::kExitInputClosed)});
  EXPECT_TRUE(app.files().empty());
}

struct Suspension {
  const char* name;
  Place place;
  void (*suspend)(PtySession&);
};

const std::vector<Suspension> kSuspensions = {
    {"SIGTSTP from outside in the menu", Place::Menu,
     [](PtySession& app) { app.sendSignal(SIGTSTP); }},
    {"Ctrl+Z in the menu", Place::Menu, [](PtySession& app) { app.send("\x1a"); }},
    {"Ctrl+Z in a form", Place::Form, [](PtySession& app) { app.send("\x1a"); }},
};

void PrintTo(const Suspension& suspension, std::ostream* out) {
  *out << suspension.name;
}

class Suspended : public ::testing::TestWithParam<Suspension> {};

TEST_P(Suspended, TheTerminalIsBackContinuedTheProgramIsWhole) {
  const Suspension& c = GetParam();
  PtySession app(APPGEN_BINARY);
  reach(app, c.place);
  const termios raw = app.terminal().settings();
  const std::vector<std::string> shown = screenRows(app.screen(), kMenuTitleRow);

  c.suspend(app);
  ASSERT_TRUE(app.waitStopped()) << "not stopped";
  EXPECT_TRUE(sameSettings(app.terminal().settings(), app.settingsBefore()));
  EXPECT_TRUE(app.waitFor([](const VtermScreen& t) { return t.cursor().visible; }));
  // The shell has the terminal meanwhile.
  app.terminal().screen().feed("\x1b[2J\x1b[H[1]+  Stopped    appgen\r\n$ fg\r\n");

  app.sendSignal(SIGCONT);
  ASSERT_TRUE(app.waitRunning());
  EXPECT_TRUE(app.waitFor([&](const VtermScreen& t) {
    return screenRows(t, kMenuTitleRow) == shown;
  })) << "not repainted";
  EXPECT_TRUE(sameSettings(app.terminal().settings(), raw));

  if (c.place == Place::Menu) {
    app.send(kEscape);
    EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(console::kExitNormal)});
  } else {
    // The answer goes on where it was, without the suspend key in it.
    app.send("cd");
    EXPECT_TRUE(
        app.waitFor([](const VtermScreen& t) { return anyRowHas(t, kHandleTyped + "cd "); }));
    app.sendSignal(SIGTERM);
    EXPECT_EQ(app.waitEnd(), std::optional{Ending::bySignal(SIGTERM)});
  }
  testing_support::expectTerminalRestored(app);
  EXPECT_TRUE(app.files().empty());
}

INSTANTIATE_TEST_SUITE_P(TerminalSignalsEndToEnd, Suspended, ::testing::ValuesIn(kSuspensions),
                         CaseName());

}  // namespace
