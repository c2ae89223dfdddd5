// The program asks its terminal which terminal it is (ESC [ c) and paces
// its frames by the answers, which see through every buffer on the way. On
// a pseudo-terminal whose emulator (libvterm) answers, or is kept from
// answering: the answers never act as keys, a frame waits for the answer
// to the question before it, and a terminal that never answers is asked
// once and the screen goes on as before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Ending;
using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::ScreenCondition;
using testing_support::VtermScreen;

constexpr std::string_view kQuestion = "\x1b[c";
constexpr auto kLongest = 10s;

std::size_t questionsIn(std::string_view output) {
  std::size_t count = 0;
  for (std::size_t at = output.find(kQuestion); at != std::string_view::npos;
       at = output.find(kQuestion, at + 1)) {
    ++count;
  }
  return count;
}

// Reads the program's output and passes the terminal's answers back, as a
// real terminal does, until `done` holds; false when it never did.
bool answeringUntil(PtySession& app, const ScreenCondition& done) {
  const auto until = std::chrono::steady_clock::now() + kLongest;
  while (!done(app.screen())) {
    if (std::chrono::steady_clock::now() > until) return false;
    app.terminal().pump(5ms);
    const std::string answers = app.terminal().screen().takeAnswers();
    if (!answers.empty()) app.send(answers);
  }
  return true;
}

// Reads and answers for `duration`.
void answerFor(PtySession& app, std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  answeringUntil(app,
                 [&](const VtermScreen&) { return std::chrono::steady_clock::now() >= until; });
}

std::string titleLane(const VtermScreen& term) {
  return term.text(testing_support::kMenuTitleRow, 1, console::kColumns);
}

TEST(AnswerPacing, ATerminalThatNeverAnswersIsAskedOnceAndTheSweepGoesOn) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady));
  // Beyond the time the program waits for a first answer, the title still
  // moves step by step.
  const auto until = std::chrono::steady_clock::now() + 2s;
  std::string lane = titleLane(app.screen());
  int moves = 0;
  while (std::chrono::steady_clock::now() < until) {
    app.terminal().pump(25ms);
    if (titleLane(app.screen()) != lane) ++moves;
    lane = titleLane(app.screen());
  }
  EXPECT_GT(moves, 20);
  EXPECT_EQ(questionsIn(app.terminal().output()), 1U);
  app.send(testing_support::kEscape);
  EXPECT_EQ(app.waitEnd(), Ending::exited(0));
}

TEST(AnswerPacing, AFrameWaitsForTheAnswerToTheQuestionBeforeIt) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(answeringUntil(app, menuReady));
  // The terminal keeps its answer back: after the frame that carried the
  // question, nothing more comes, however long the sweep goes on.
  std::size_t asked = questionsIn(app.terminal().output());
  ASSERT_TRUE(app.waitFor(
      [&](const VtermScreen&) { return questionsIn(app.terminal().output()) > asked; }));
  const std::size_t held = app.terminal().output().size();
  app.terminal().pump(400ms);
  EXPECT_EQ(app.terminal().output().size(), held);
  // Answered, the sweep goes on.
  app.send(app.terminal().screen().takeAnswers());
  const std::string lane = titleLane(app.screen());
  EXPECT_TRUE(
      answeringUntil(app, [&](const VtermScreen& term) { return titleLane(term) != lane; }));
  app.send(testing_support::kEscape);
  EXPECT_TRUE(answeringUntil(app, testing_support::closingScreenShown));
  EXPECT_EQ(app.waitEnd(), Ending::exited(0));
}

TEST(AnswerPacing, TheLastAnswerIsReadBeforeTheShellGetsTheTerminal) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(answeringUntil(app, menuReady));
  const std::size_t asked = questionsIn(app.terminal().output());
  ASSERT_TRUE(app.waitFor(
      [&](const VtermScreen&) { return questionsIn(app.terminal().output()) > asked; }));
  // Escape while the answer is still on its way: the closing screen
  // shows, and the program waits for the answer before the terminal is the
  // shell's again, which would read it as typed.
  app.send(testing_support::kEscape);
  EXPECT_FALSE(app.waitEnd(300ms).has_value());
  EXPECT_TRUE(testing_support::closingScreenShown(app.screen()));
  app.send(app.terminal().screen().takeAnswers());
  EXPECT_EQ(app.waitEnd(), Ending::exited(0));
}

TEST(AnswerPacing, AnswersAreNoKeys) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(answeringUntil(app, menuReady));
  app.send(testing_support::kDown);
  app.send(testing_support::kEnter);
  ASSERT_TRUE(answeringUntil(app, [](const VtermScreen& term) {
    return testing_support::anyRowHas(term, testing_support::kFormHandleQuestion);
  }));
  // The answers come between the keys.
  for (const std::string& line : testing_support::kCourierAnswers) {
    for (char c : line) {
      app.send(std::string(1, c));
      answerFor(app, 10ms);
    }
    app.send(testing_support::kEnter);
  }
  ASSERT_TRUE(answeringUntil(app, menuReady));
  app.send(testing_support::kEscape);
  ASSERT_TRUE(answeringUntil(app, testing_support::closingScreenShown));
  EXPECT_EQ(app.waitEnd(), Ending::exited(0));
  EXPECT_GT(questionsIn(app.terminal().output()), 1U);
  EXPECT_EQ(testing_support::readFile(app.workingDirectory() + "/CO-ZPH.APP"),
            testing_support::readFile(std::string(APPGEN_FIXTURES) + "/" +
                                      testing_support::kCourierFixture));
}

}  // namespace
