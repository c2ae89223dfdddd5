// The built program with its input or output redirected: keys read from a
// pipe as a script, the screen written to a file. It runs the same, leaves
// the same files, and leaves the terminal, when there is one, as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using testing_support::anyRowHas;
using testing_support::CaseName;
using testing_support::courierScript;
using testing_support::Ending;
using testing_support::kClosingCreditText;
using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kEscape;
using testing_support::KeysFrom;
using testing_support::kSpareKey;
using testing_support::Launch;
using testing_support::PtySession;
using testing_support::readFile;
using testing_support::sameSettings;
using testing_support::ScreenTo;
using testing_support::VtermScreen;

// Runs the built program once for each row of a table, its keys coming from a pipe or the terminal
// and its screen going to the terminal or a file. A row pairs a key script with the ending, the
// files and the closing text it must give. The test feeds the keys, waits for the program to end,
// and only then compares the files, the screen, the terminal settings and the error output. A
// screen sent to a file is fed to a terminal emulator first, so both kinds are searched the same
// way.
constexpr std::string_view kEndOfInput = "End of input";

using testing_support::kCourierAnswers;

// The first `count` answers, an Enter after each one. The index is not checked, so `count` must
// not exceed the number of answers.
std::string answered(const std::vector<std::string>& answers, std::size_t count) {
  std::string keys;
  for (std::size_t k = 0; k < count; ++k) keys += answers[k] + std::string(kEnter);
  return keys;
}

// Takes the same way into the form as a caller at the menu, Down and Enter, then stops after five
// answers. The test closes the pipe behind them, so the program meets the end of its input with
// the form still open and must save nothing.
std::string courierScriptCutShort() {
  std::string keys(kSpareKey);
  keys += kDown;
  keys += kEnter;
  keys += answered(kCourierAnswers, 5);
  return keys;
}

// The screen the program's output shows, wherever it went.
struct Shown {
  VtermScreen ofFile;
  // The result may refer to `ofFile`, so the Shown must outlive it. A second call for a file would
  // feed the same bytes into the same emulator again; the test calls it once.
  const VtermScreen& of(PtySession& app, ScreenTo screen) {
    if (screen == ScreenTo::Terminal) return app.screen();
    ofFile.feed(app.screenFile());
    return ofFile;
  }
};

// Waits until the screen written to the file shows the menu.
bool waitForMenuInFile(PtySession& app) {
  constexpr std::chrono::milliseconds kPoll{10};
  const auto deadline = std::chrono::steady_clock::now() + testing_support::kScreenWait;
  for (;;) {
    // A new emulator each round: the file is played from an empty screen, and nothing drawn in an
    // earlier round is left to match by mistake.
    VtermScreen term;
    term.feed(app.screenFile());
    if (testing_support::menuReady(term)) return true;
    // The deadline is looked at after the screen, so a menu that came during the last wait still
    // counts.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    app.terminal().pump(kPoll);
  }
}

// The empty script: the test writes nothing and closes the pipe, so the program's first read
// already finds the end.
std::string noKeys() {
  return "";
}

std::string escapeKey() {
  return std::string(kEscape);
}

struct Redirection {
  const char* name;
  KeysFrom keys;
  ScreenTo screen;
  // A function and not a text, so the script is built when the test runs, not while the table and
  // the answers it draws on are still being set up as static objects.
  std::string (*typed)();  // written to the pipe, which then ends, or typed at the menu
  Ending ending;
  // Compared as a whole with what the run left, so an empty list means that no file may be there.
  std::vector<std::string> files;
  std::string fixture;  // what the one file holds, when there is one
  std::string_view shown;
};

const std::vector<Redirection> kRedirections = {
    {"a Courier form scripted through a pipe",
     KeysFrom::Pipe,
     ScreenTo::Terminal,
     courierScript,
     Ending::exited(console::kExitNormal),
     {"CO-ZPH.APP"},
     testing_support::kCourierFixture,
     kClosingCreditText},
    {"a pipe that ends within the form",
     KeysFrom::Pipe,
     ScreenTo::Terminal,
     courierScriptCutShort,
     Ending::exited(console::kExitInputClosed),
     {},
     "",
     kEndOfInput},
    {"an empty pipe",
     KeysFrom::Pipe,
     ScreenTo::Terminal,
     noKeys,
     Ending::exited(console::kExitInputClosed),
     {},
     "",
     kEndOfInput},
    {"keys from a pipe, the screen to a file",
     KeysFrom::Pipe,
     ScreenTo::File,
     courierScript,
     Ending::exited(console::kExitNormal),
     {"CO-ZPH.APP"},
     testing_support::kCourierFixture,
     kClosingCreditText},
    {"keys typed at the terminal, the screen to a file",
     KeysFrom::Terminal,
     ScreenTo::File,
     escapeKey,
     Ending::exited(console::kExitNormal),
     {},
     "",
     kClosingCreditText},
};

// googletest finds this by the argument's type, so it stays in the same namespace as Redirection.
// A failure then shows the row's name, not the bytes of the struct.
void PrintTo(const Redirection& redirection, std::ostream* out) {
  *out << redirection.name;
}

class RedirectEndToEnd : public ::testing::TestWithParam<Redirection> {};

TEST_P(RedirectEndToEnd, WorksAsAtTheTerminal) {
  const Redirection& c = GetParam();
  Launch launch;
  launch.keys = c.keys;
  launch.screen = c.screen;
  PtySession app(APPGEN_BINARY, launch);
  // Piped keys need no waiting: they stay in the pipe until the program reads them. Typed keys are
  // sent only once the menu shows, looked for wherever the screen goes.
  if (c.keys == KeysFrom::Pipe) {
    app.sendToInput(c.typed());
    app.closeInput();
  } else {
    ASSERT_TRUE(c.screen == ScreenTo::File ? waitForMenuInFile(app)
                                           : app.waitFor(testing_support::menuReady));
    app.send(c.typed());
  }
  // The end comes first: files, screen and settings are final only when the program is gone.
  ASSERT_EQ(app.waitEnd(), std::optional{c.ending});
  EXPECT_EQ(app.files(), c.files);
  // The list was compared without stopping the test, so the count is checked again before the one
  // file is opened.
  if (!c.fixture.empty() && app.files().size() == 1) {
    EXPECT_EQ(readFile(app.workingDirectory() + "/" + c.files.front()),
              readFile(std::string(APPGEN_FIXTURES) + "/" + c.fixture));
  }
  Shown shown;
  EXPECT_TRUE(anyRowHas(shown.of(app, c.screen), c.shown)) << c.shown;
  EXPECT_TRUE(sameSettings(app.terminal().settings(), app.settingsBefore()));
  EXPECT_EQ(app.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(KeysFromAPipeAndTheScreenToAFile, RedirectEndToEnd,
                         ::testing::ValuesIn(kRedirections), CaseName());

}  // namespace
