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
#include "support/pty_session.hpp"

namespace {

using testing_support::PcColours;
using testing_support::PtySession;
using testing_support::VtermScreen;

struct Spellings {
  const char* terminal;  // also the name of its test
  std::string up;
  std::string down;
  std::string home;
  std::string end;
  std::string enter;
  std::string backspace;
};

const std::vector<Spellings> kTerminals = {
    {"Xterm", "\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F", "\r", "\x7f"},
    {"XtermApplicationCursorKeysAndKeypad", "\x1bOA", "\x1bOB", "\x1bOH", "\x1bOF", "\x1bOM",
     "\x7f"},
    {"XtermKeysHeldWithCtrl", "\x1b[1;5A", "\x1b[1;5B", "\x1b[1;5H", "\x1b[1;5F", "\r", "\b"},
    {"Rxvt", "\x1b[A", "\x1b[B", "\x1b[7~", "\x1b[8~", "\r", "\b"},
    {"LinuxConsole", "\x1b[A", "\x1b[B", "\x1b[1~", "\x1b[4~", "\r", "\x7f"},
    {"Tmux", "\x1b[A", "\x1b[B", "\x1b[1~", "\x1b[4~", "\r", "\x7f"},
};

// The menu.
constexpr int kStatusRow = 23;
constexpr int kStatusColumn = 26;
constexpr std::string_view kStatusText = "Select Quit or Escape to Exit";
constexpr int kTitleRow = 12;
constexpr std::string_view kTitleText = "PHRION App Generator";
constexpr int kHighlightFirstColumn = 25;
constexpr int kHighlightLastColumn = 55;
constexpr PcColours kHighlight{15, 1, false};  // white on blue
constexpr int kArtistRow = 15;
constexpr int kCourierRow = 16;
constexpr int kCoderRow = 18;
constexpr int kQuitRow = 19;

// The Courier form: its first question, where the answer is typed, and the
// question that only the Courier form asks.
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 10;
constexpr std::string_view kHandleQuestion = "Handle: ";
constexpr int kAnswerColumn = 19;
constexpr std::string_view kCourierQuestion = "Can you call out LD?";
constexpr int kQuestionsBeforeCourierQuestion = 8;     // questions 2 to 9
constexpr int kLinesAfterCourierQuestion = 1 + 2 + 5;  // it, the extra questions, the summary
constexpr std::string_view kHandleTyped = "x";         // then Backspace
constexpr std::string_view kHandleKept = "ab";         // then Enter
constexpr std::string_view kApplicationFile = "AB-ZPH.APP";

// The closing screen as the program leaves it.
constexpr int kUploadRow = 9;
constexpr int kUploadColumn = 15;
constexpr std::string_view kUploadText = "Please upload your Application to The Quiet Harbour";

bool shows(const VtermScreen& term, int row, int column, std::string_view text) {
  return term.text(row, column, static_cast<int>(text.size())) == text;
}

// The menu is drawn and its sweep has begun, so it reads the keys from now on.
bool menuReady(const VtermScreen& term) {
  return shows(term, kStatusRow, kStatusColumn, kStatusText) &&
         term.text(kTitleRow, 1, term.columns()).find(kTitleText) != std::string::npos;
}

bool highlightOn(const VtermScreen& term, int row) {
  for (int col = kHighlightFirstColumn; col <= kHighlightLastColumn; ++col) {
    if (term.colours(row, col) != std::optional{kHighlight}) return false;
  }
  return true;
}

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class KeySpellingsEndToEnd : public ::testing::TestWithParam<Spellings> {};

TEST_P(KeySpellingsEndToEnd, TheTerminalsKeysWorkTheMenuAndAForm) {
  const Spellings& keys = GetParam();
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";

  struct Move {
    const std::string& key;
    int row;  // where the highlight goes
  };
  const std::vector<Move> moves = {
      {keys.down, kCourierRow}, {keys.up, kArtistRow}, {keys.end, kQuitRow},
      {keys.up, kCoderRow},     {keys.home, kQuitRow}, {keys.down, kArtistRow},
      {keys.down, kCourierRow},
  };
  for (const Move& move : moves) {
    app.send(move.key);
    ASSERT_TRUE(app.waitFor([&](const VtermScreen& t) { return highlightOn(t, move.row); }))
        << "the highlight did not reach row " << move.row;
  }

  app.send(keys.enter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return shows(t, kQuestionRow, kQuestionColumn, kHandleQuestion);
  })) << "Enter on Courier started no form";
  app.send(std::string(kHandleTyped) + keys.backspace + std::string(kHandleKept));
  const std::string answerRow = std::string(kHandleKept) + "   ";
  ASSERT_TRUE(app.waitFor([&](const VtermScreen& t) {
    return shows(t, kQuestionRow, kAnswerColumn, answerRow) && t.cursor().row == kQuestionRow &&
           t.cursor().col == kAnswerColumn + static_cast<int>(kHandleKept.size());
  })) << "Backspace did not take the typed character away";

  for (int i = 0; i <= kQuestionsBeforeCourierQuestion; ++i) app.send(keys.enter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return shows(t, kQuestionRow, kQuestionColumn, kCourierQuestion);
  })) << "not the Courier form";
  for (int i = 0; i < kLinesAfterCourierQuestion; ++i) app.send(keys.enter);
  ASSERT_TRUE(app.waitFor(menuReady)) << "the menu did not come back";
  EXPECT_EQ(filesIn(app.workingDirectory()),
            std::vector<std::string>{std::string(kApplicationFile)});

  app.send(keys.home);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return highlightOn(t, kQuitRow); }));
  app.send(keys.enter);
  ASSERT_EQ(app.waitExit(), std::optional{0});
  EXPECT_TRUE(shows(app.screen(), kUploadRow, kUploadColumn, kUploadText));
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeySpellingsEndToEnd, ::testing::ValuesIn(kTerminals),
                         [](const auto& instance) { return std::string(instance.param.terminal); });

}  // namespace
