// The built program fed what a careless or hostile terminal, or a caller,
// sends among the keys: control strings (a terminal's answers to queries
// nobody made), as a script or a terminal would send them, and a paste of
// characters the program refuses, a megabyte pasted at the menu, from a
// terminal (the PC's keyboard buffer of 15 keys: the excess is dropped with
// one beep) and from a pipe (nothing dropped, nothing read ahead).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/hostile_places.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using testing_support::Ending;
using testing_support::ProgramRun;
using testing_support::ScratchDirectory;
using testing_support::VtermScreen;

// A terminal's answer in the middle of the handle is skipped whole: the
// handle is what was typed around it, and so is the file's name.
TEST(HostileInput, AControlStringInTheHandleIsSkipped) {
  struct Case {
    const char* name;
    std::string between;  // sent between the a and the b of the handle
  };
  const std::vector<Case> cases{
      {"OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"OSC title ended by BEL", "\x1b]0;owned\x07"},
      {"DCS status report", "\x1bP1$r0m\x1b\\"},
      {"APC", "\x1b_application\x1b\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::vector<std::string> answers = testing_support::kCourierAnswers;
    answers[0] = "a" + c.between + "b Courier";
    ProgramRun run;
    run.directory = directory.path();
    run.keys = testing_support::formScript(testing_support::kCourierMenuNumber, answers);
    const auto result = testing_support::runProgram(run);
    EXPECT_EQ(result.ending, Ending::exited(0)) << result.errors;
    EXPECT_EQ(directory.names(), std::vector<std::string>{"AB-ZPH.APP"});
  }
}

// A paste into a full line: each character is refused with the beep, but
// a frame rings at most once, however many it refused, and a frame takes in
// many pasted keys: far fewer bells than refused characters.
TEST(HostileInput, APasteOfRefusedCharactersRingsOnceAFrame) {
  constexpr std::size_t kLongestLine = 255;
  constexpr std::size_t kRefused = 2000;
  testing_support::PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
  app.send("\r");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return testing_support::anyRowHas(t, testing_support::kFormHandleQuestion);
  }));
  app.send(std::string(kLongestLine, 'a'));
  app.send(std::string(kRefused, 'a'));
  // Backspace and one more character: the line's end shows when every
  // refused key has been taken.
  app.send("\x7f@");
  ASSERT_TRUE(
      app.waitFor([](const VtermScreen& t) { return testing_support::anyRowHas(t, "a@"); }));
  const int bells = app.screen().bells();
  EXPECT_GE(bells, 1);
  EXPECT_LT(static_cast<std::size_t>(bells), kRefused / 10) << bells << " bells";
}

constexpr std::size_t kMegabyte = 1 << 20;

// A megabyte of stray keys pasted at the menu of a terminal: the menu takes
// one key a step, the reader keeps reading and holds 15, drops the rest with
// one beep, and an Escape after the paste is taken at once, not after a
// megabyte of steps.
TEST(HostileInput, AMegabytePastedAtTheMenuIsDroppedWithOneBeep) {
  testing_support::PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
  app.send(std::string(kMegabyte, 'x'));
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return t.bells() >= 1; }))
      << "no beep for the dropped keys";
  app.send("\x1b");
  ASSERT_TRUE(app.waitFor(testing_support::closingScreenShown)) << "Escape was not taken";
  EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(0)});
  EXPECT_EQ(app.screen().bells(), 1);
}

// From a pipe no key is dropped and none is read ahead of the polls: the
// pipe takes what it holds and then waits, however long the script. More
// keys than the PC's buffer held, sent at once, all count: 21 Downs from
// Artist is Courier.
TEST(HostileInput, APipedPasteIsReadAsThePollsTakeItAndNothingIsDropped) {
  {
    testing_support::Launch launch;
    launch.keys = testing_support::KeysFrom::Pipe;
    testing_support::PtySession app(APPGEN_BINARY, launch);
    app.sendToInput("x");
    ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
    const std::size_t taken =
        app.offerToInput(std::string(kMegabyte, 'x'), std::chrono::milliseconds(300));
    EXPECT_LT(taken, kMegabyte / 4) << "the program read " << taken << " bytes ahead";
  }
  ScratchDirectory directory;
  std::vector<std::string> answers = testing_support::kCourierAnswers;
  std::string keys = testing_support::formScript(1, answers);
  keys.insert(1, std::string(21, 'P'));  // after the spare key
  ProgramRun run;
  run.directory = directory.path();
  run.keys = keys;
  const auto result = testing_support::runProgram(run);
  EXPECT_EQ(result.ending, Ending::exited(0)) << result.errors;
  ASSERT_EQ(directory.names(), std::vector<std::string>{"CO-ZPH.APP"});
  EXPECT_EQ(testing_support::readFile(directory.path() / "CO-ZPH.APP"),
            testing_support::readFile(std::filesystem::path(APPGEN_FIXTURES) /
                                      testing_support::kCourierFixture));
}

}  // namespace
