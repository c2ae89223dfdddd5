// The keys as different terminals spell them, typed into the built program
// on a pseudo-terminal: each terminal's Up, Down, Home, End, Enter and
// Backspace move the menu, fill in a form with a corrected answer and leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "support/app_screens.hpp"
#include "support/pty_session.hpp"

namespace {

using testing_support::highlightOn;
using testing_support::kClosingUploadColumn;
using testing_support::kClosingUploadRow;
using testing_support::kClosingUploadText;
using testing_support::kFormHandleAnswerColumn;
using testing_support::kFormHandleQuestion;
using testing_support::kFormQuestionColumn;
using testing_support::kFormQuestionRow;
using testing_support::kMenuArtistRow;
using testing_support::kMenuCoderRow;
using testing_support::kMenuCourierRow;
using testing_support::kMenuQuitRow;
using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::shows;
using testing_support::VtermScreen;

// The bytes one terminal sends for each key the test presses. Rows of the table below fill the
// fields by position, so a change of their order must be made in both.
struct Spellings {
  const char* terminal;  // also the name of its test
  std::string up;
  std::string down;
  std::string home;
  std::string end;
  std::string enter;
  std::string backspace;
};

// A hex escape takes in every hex digit after it: a spelling that goes on with 0 to 9 or a to f
// right after \x1b has to be split into two literals.
const std::vector<Spellings> kTerminals = {
    {"Xterm", "\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F", "\r", "\x7f"},
    {"XtermApplicationCursorKeysAndKeypad", "\x1bOA", "\x1bOB", "\x1bOH", "\x1bOF", "\x1bOM",
     "\x7f"},
    {"XtermKeysHeldWithCtrl", "\x1b[1;5A", "\x1b[1;5B", "\x1b[1;5H", "\x1b[1;5F", "\r", "\b"},
    {"Rxvt", "\x1b[A", "\x1b[B", "\x1b[7~", "\x1b[8~", "\r", "\b"},
    {"LinuxConsole", "\x1b[A", "\x1b[B", "\x1b[1~", "\x1b[4~", "\r", "\x7f"},
    {"Tmux", "\x1b[A", "\x1b[B", "\x1b[1~", "\x1b[4~", "\r", "\x7f"},
};

// The Courier form: the question that only it asks, and what is typed.
constexpr std::string_view kCourierQuestion = "Can you call out LD?";
constexpr int kQuestionsBeforeCourierQuestion = 8;     // questions 2 to 9
constexpr int kLinesAfterCourierQuestion = 1 + 2 + 5;  // it, the extra questions, the summary
constexpr std::string_view kHandleTyped = "x";         // then Backspace
constexpr std::string_view kHandleKept = "ab";         // then Enter
// The kept handle in upper case begins the name, so a Backspace that failed would show here too.
constexpr std::string_view kApplicationFile = "AB-ZPH.APP";

// Bare names, in whatever order the directory gives them; a caller that expects more than one file
// has to sort them.
std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of Spellings;
// without it a failure would print the struct's raw bytes.
void PrintTo(const Spellings& keys, std::ostream* out) {
  *out << keys.terminal;
}

class KeySpellingsEndToEnd : public ::testing::TestWithParam<Spellings> {};

TEST_P(KeySpellingsEndToEnd, TheTerminalsKeysWorkTheMenuAndAForm) {
  const Spellings& keys = GetParam();
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";

  // Holds a reference to the key, which is sound because the test's parameter outlives the list.
  struct Move {
    const std::string& key;
    int row;  // where the highlight goes
  };
  // End and Home are both expected on Quit. The Up between them takes the highlight away to Coder,
  // or the wait after Home would pass with the key ignored. Down from Quit then wraps to Artist,
  // and the last Down leaves Courier ready for Enter.
  const std::vector<Move> moves = {
      {keys.down, kMenuCourierRow}, {keys.up, kMenuArtistRow}, {keys.end, kMenuQuitRow},
      {keys.up, kMenuCoderRow},     {keys.home, kMenuQuitRow}, {keys.down, kMenuArtistRow},
      {keys.down, kMenuCourierRow},
  };
  for (const Move& move : moves) {
    app.send(move.key);
    // Waiting after each key pins a failure to that one spelling.
    ASSERT_TRUE(app.waitFor([&](const VtermScreen& t) { return highlightOn(t, move.row); }))
        << "the highlight did not reach row " << move.row;
  }

  app.send(keys.enter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return shows(t, kFormQuestionRow, kFormQuestionColumn, kFormHandleQuestion);
  })) << "Enter on Courier started no form";
  app.send(std::string(kHandleTyped) + keys.backspace + std::string(kHandleKept));
  // The spaces show that nothing is left to the right of the answer. Had Backspace done nothing,
  // the row would read "xab".
  const std::string answerRow = std::string(kHandleKept) + "   ";
  ASSERT_TRUE(app.waitFor([&](const VtermScreen& t) {
    return shows(t, kFormQuestionRow, kFormHandleAnswerColumn, answerRow) &&
           t.cursor().row == kFormQuestionRow &&
           t.cursor().col == kFormHandleAnswerColumn + static_cast<int>(kHandleKept.size());
  })) << "Backspace did not take the typed character away";

  // Nine Enters, as i runs from 0 to 8: the first ends the handle, the other eight leave their
  // questions unanswered.
  for (int i = 0; i <= kQuestionsBeforeCourierQuestion; ++i) app.send(keys.enter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return shows(t, kFormQuestionRow, kFormQuestionColumn, kCourierQuestion);
  })) << "not the Courier form";
  for (int i = 0; i < kLinesAfterCourierQuestion; ++i) app.send(keys.enter);
  ASSERT_TRUE(app.waitFor(menuReady)) << "the menu did not come back";
  EXPECT_EQ(filesIn(app.workingDirectory()),
            std::vector<std::string>{std::string(kApplicationFile)});

  // The highlight is awaited before Enter, which would otherwise act on whatever entry was still
  // chosen.
  app.send(keys.home);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return highlightOn(t, kMenuQuitRow); }));
  app.send(keys.enter);
  // The exit comes first, so that the closing screen is checked once the program has written all
  // its output.
  ASSERT_EQ(app.waitExit(), std::optional{0});
  EXPECT_TRUE(shows(app.screen(), kClosingUploadRow, kClosingUploadColumn, kClosingUploadText));
}

// The terminal's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Terminals, KeySpellingsEndToEnd, ::testing::ValuesIn(kTerminals),
                         [](const auto& instance) { return std::string(instance.param.terminal); });

}  // namespace
