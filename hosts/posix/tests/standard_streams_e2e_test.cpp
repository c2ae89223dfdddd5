// The built program started with standard input, output or error closed or
// failing: a closed input ends as "End of input", never as a program deaf to
// its keys; a screen that cannot be written ends the program at once with
// one line on standard error and no application written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/app_screens.hpp"
#include "support/hostile_places.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Ending;
using testing_support::ProgramRun;

constexpr std::string_view kEndOfInput = "End of input";
constexpr std::string_view kScreenFailure = "appgen: the screen cannot be written: ";

TEST(StandardStreams, ClosedOrFailingEndTheProgramAtOnceWithTheirCause) {
  struct Case {
    const char* name;
    bool inputClosed;
    ProgramRun::Output output;
    bool errorsClosed;
    std::string screenShows;  // empty: nothing asked of the screen
    std::string errorLine;    // empty: standard error stays empty
  };
  const std::vector<Case> cases{
      {"input closed", true, ProgramRun::Output::Pipe, false, std::string(kEndOfInput), ""},
      {"output a full device", false, ProgramRun::Output::Full, false, "",
       std::string(kScreenFailure) + "No space left on device\n"},
      {"output a terminal that hung up", false, ProgramRun::Output::HungUpTerminal, false, "",
       std::string(kScreenFailure) + "Input/output error\n"},
      {"output closed", false, ProgramRun::Output::Closed, false, "",
       std::string(kScreenFailure) + "Bad file descriptor\n"},
      {"output and errors closed", false, ProgramRun::Output::Closed, true, "", ""},
      {"everything closed", true, ProgramRun::Output::Closed, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchDirectory dir;
    ProgramRun run;
    run.directory = dir.path();
    run.keys = testing_support::courierScript();
    run.inputClosed = c.inputClosed;
    run.output = c.output;
    run.errorsClosed = c.errorsClosed;
    const testing_support::ProgramResult result = testing_support::runProgram(run);
    EXPECT_EQ(result.ending, Ending::exited(1));
    if (!c.screenShows.empty()) {
      EXPECT_NE(result.screen.find(c.screenShows), std::string::npos) << result.screen;
    }
    EXPECT_EQ(result.errors, c.errorLine);
    EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "no application for the unfinished form";
  }
}

// With standard input closed and a terminal for the screen, the program
// has no keyboard: it says so and ends, instead of taking a descriptor of
// its own for the keys and sweeping the menu forever.
TEST(StandardStreams, ClosedInputWithATerminalOnTheOutputIsEndOfInput) {
  testing_support::Launch launch;
  launch.keys = testing_support::KeysFrom::Closed;
  testing_support::PtySession app(APPGEN_BINARY, launch);
  EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(1)});
  EXPECT_TRUE(testing_support::anyRowHas(app.screen(), kEndOfInput));
  EXPECT_TRUE(testing_support::sameSettings(app.terminal().settings(), app.settingsBefore()));
}

}  // namespace
