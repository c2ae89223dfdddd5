// The built program in plain mode as a script runs it, with its lines from a
// file: an output that cannot be written, a break that comes while lines
// are already read, and the glyphs whose CP437 codes are control codes;
// and on a terminal, a session that its limits end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/timed_host.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/hostile_places.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Ending;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::readFile;
using testing_support::ScratchDirectory;

constexpr std::string_view kOutputFailure = "appgen: the output cannot be written: ";
constexpr std::string_view kNotInCp437 =
    "The line has a character that CP437 lacks; please type it again.";
constexpr int kExitBreak = 130;

std::string courierFixture() {
  return readFile(fs::path(APPGEN_FIXTURES) / testing_support::kCourierFixture);
}

// The Courier form as plain mode reads it, with `handle` for its handle.
std::string plainCourier(const std::string& handle) {
  std::string lines = std::to_string(testing_support::kCourierMenuNumber) + "\n" + handle + "\n";
  for (std::size_t i = 1; i < testing_support::kCourierAnswers.size(); ++i) {
    lines += testing_support::kCourierAnswers[i] + "\n";
  }
  return lines;
}

ProgramRun plainRun(const fs::path& directory, std::string lines) {
  ProgramRun run;
  run.directory = directory;
  run.keys = std::move(lines);
  run.arguments = {"--plain", "--charset=utf-8"};
  return run;
}

TEST(PlainModeEndToEnd, AnOutputThatCannotBeWrittenEndsWithOneLineNamingTheCause) {
  struct Case {
    const char* name;
    ProgramRun::Output output;
    std::string cause;
  };
  const std::vector<Case> cases{
      {"a full device", ProgramRun::Output::Full, "No space left on device"},
      {"a terminal that hung up", ProgramRun::Output::HungUpTerminal, "Input/output error"},
      {"a pipe nobody reads, SIGPIPE ignored", ProgramRun::Output::BrokenPipe, "Broken pipe"},
      {"closed", ProgramRun::Output::Closed, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    ProgramRun run = plainRun(directory.path(), plainCourier("co Courier") + "5\n");
    run.output = c.output;
    const ProgramResult result = testing_support::runProgram(run);
    EXPECT_EQ(result.ending, Ending::exited(1));
    EXPECT_EQ(result.errors, std::string(kOutputFailure) + c.cause + "\n");
    EXPECT_EQ(directory.names(), std::vector<std::string>{}) << "no form goes on unseen";
  }
}

// Two forms read at once from the file; a break comes while the first
// form's file is written (each write slowed to 20 ms by the interposer).
// The file is finished, and the break ends the program before the second
// form's lines are taken.
TEST(PlainModeEndToEnd, ABreakBehindLinesAlreadyReadEndsBeforeTheNextLine) {
  ScratchDirectory directory;
  ScratchDirectory steering;
  const fs::path marker = steering.path() / "writing";
  ProgramRun run =
      plainRun(directory.path(), plainCourier("co Courier") + plainCourier("xy") + "5\n");
  run.environment = testing_support::withFileCalls(
      {"APPGEN_CALLS_TARGET=.appgen-*", "APPGEN_CALLS_SLOW=" + marker.string()});
  bool sent = false;
  run.whileRunning = [&](pid_t program) {
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kScreenWait;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sent = fs::exists(marker) && kill(program, SIGINT) == 0;
  };
  const ProgramResult result = testing_support::runProgram(run);
  ASSERT_TRUE(sent) << "the file was never written";
  EXPECT_EQ(result.ending, Ending::exited(kExitBreak)) << result.errors;
  EXPECT_EQ(directory.names(), std::vector<std::string>{"CO-ZPH.APP"});
  EXPECT_EQ(readFile(directory.path() / "CO-ZPH.APP"), courierFixture());
}

// A line with a glyph whose CP437 code is a control code is refused with
// the message of a character CP437 lacks and asked again: the next line is
// the answer.
TEST(PlainModeEndToEnd, GlyphsOfControlCodesAreRefusedAndTheLineAskedAgain) {
  struct Case {
    const char* name;
    std::string refused;  // typed as the handle, then "co Courier"
  };
  const std::vector<Case> cases{
      {"a forged line",
       "co\xe2\x99\xaa\xe2\x97\x99"
       "Age: 99 (forged)"},
      {"DEL in the file name", "\xe2\x8c\x82x"},
      {"the glyph of 0x03", "c\xe2\x99\xa5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::string lines = plainCourier("co Courier");
    lines.insert(lines.find('\n') + 1, c.refused + "\n");
    const ProgramResult result =
        testing_support::runProgram(plainRun(directory.path(), lines + "5\n"));
    EXPECT_EQ(result.ending, Ending::exited(0)) << result.errors;
    EXPECT_EQ(result.errors, std::string(kNotInCp437) + "\n");
    EXPECT_EQ(directory.names(), std::vector<std::string>{"CO-ZPH.APP"});
    EXPECT_EQ(readFile(directory.path() / "CO-ZPH.APP"), courierFixture());
  }
}

// On a terminal, where the program sees a line only once Enter ends it, a
// session with limits ends as the full screen's does: the notice (at once,
// with less than a minute to go), the line that says why, status 1, and
// nothing written for the form in progress. A terminal that TERM calls dumb
// runs plain mode under the limits given for the full screen.
TEST(PlainModeEndToEnd, LimitsEndASessionOnATerminalWithNothingWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string_view notice;
    std::string_view ended;
  };
  const std::vector<Case> cases{
      {"idle, --plain", {"--plain", "--idle=0.02"}, {}, console::kIdleNotice, console::kIdleEnded},
      {"time, a dumb terminal",
       {"--lifetime=0.02"},
       {"TERM=dumb"},
       console::kTimeNotice,
       console::kTimeEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::Launch launch;
    launch.arguments = c.arguments;
    launch.environment = c.environment;
    testing_support::PtySession app(APPGEN_BINARY, launch);
    using testing_support::anyRowHas;
    ASSERT_TRUE(app.waitFor([](const auto& t) { return anyRowHas(t, "Choose 1 to 5:"); }));
    app.send(std::to_string(testing_support::kCourierMenuNumber) + "\r");
    ASSERT_TRUE(app.waitFor([](const auto& t) { return anyRowHas(t, "Handle:"); }));
    app.send("co Cour");  // half a line, which the program never sees
    ASSERT_EQ(app.waitExit(), std::optional{1}) << "the session did not end";
    EXPECT_TRUE(anyRowHas(app.screen(), c.notice));
    EXPECT_TRUE(anyRowHas(app.screen(), c.ended));
    EXPECT_EQ(app.files(), std::vector<std::string>{});
  }
}

}  // namespace
