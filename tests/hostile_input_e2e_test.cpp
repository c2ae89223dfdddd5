// The built program fed what a careless or hostile terminal, or a caller,
// sends among the keys: control strings (a terminal's answers to queries
// nobody made), as a script or a terminal would send them, and a paste of
// characters the program refuses.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
