#include "console/answer_pacer.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using console::AnswerPacer;

const AnswerPacer::TimePoint kStart = AnswerPacer::TimePoint{} + std::chrono::hours(1);

constexpr std::size_t kSessionStart = 30;
constexpr std::size_t kMenuFrame = 4200;
constexpr std::size_t kSweepStep = 29;

// A pacer whose first question, asked before the first frame, was
// answered after `after`.
AnswerPacer answeredOnce(AnswerPacer::Clock::duration after = 40ms) {
  AnswerPacer pacer;
  EXPECT_TRUE(pacer.askAfter(kSessionStart, kStart));
  pacer.answered(1, kStart + after);
  return pacer;
}

TEST(AnswerPacer, ATerminalThatNeverAnswersHoldsNothingBackAndIsAskedOnce) {
  AnswerPacer pacer;
  EXPECT_TRUE(pacer.askAfter(kSessionStart, kStart));
  auto now = kStart;
  for (int step = 0; step < 200; ++step) {
    now += 25ms;
    EXPECT_TRUE(pacer.caughtUp(now)) << "step " << step;
    EXPECT_FALSE(pacer.askAfter(step == 0 ? kMenuFrame : kSweepStep, now)) << "step " << step;
  }
  EXPECT_FALSE(pacer.answering());
  // Nothing to wait for before the terminal is handed back.
  EXPECT_FALSE(pacer.answerDue(now));
}

TEST(AnswerPacer, OnASlowLinkEachFrameWaitsForTheAnswerToTheQuestionAfterIt) {
  AnswerPacer pacer = answeredOnce();
  auto now = kStart + 40ms;
  ASSERT_TRUE(pacer.answering());
  EXPECT_TRUE(pacer.askAfter(kMenuFrame, now));
  // 4.4 s at 960 bytes a second: every step until then is held back.
  for (auto t = now; t < now + 4400ms; t += 100ms) EXPECT_FALSE(pacer.caughtUp(t));
  EXPECT_TRUE(pacer.answerDue(now + 4400ms));
  now += 4400ms;
  pacer.answered(1, now);
  EXPECT_TRUE(pacer.caughtUp(now));
  EXPECT_FALSE(pacer.fast());
  // A sweep step with its question takes longer than a step: still slow,
  // still asked after each frame.
  EXPECT_TRUE(pacer.askAfter(kSweepStep, now));
  EXPECT_FALSE(pacer.caughtUp(now + 20ms));
  pacer.answered(1, now + 40ms);
  EXPECT_TRUE(pacer.caughtUp(now + 40ms));
  EXPECT_TRUE(pacer.askAfter(kSweepStep, now + 40ms));
}

TEST(AnswerPacer, OnAFastLinkOnlyOneFrameASecondCarriesTheQuestion) {
  AnswerPacer pacer = answeredOnce(1ms);
  auto now = kStart + 1ms;
  // A quick answer to a small question tells nothing of the rate yet.
  EXPECT_FALSE(pacer.fast());
  EXPECT_TRUE(pacer.askAfter(kMenuFrame, now));
  pacer.answered(1, now + 2ms);
  EXPECT_TRUE(pacer.fast());
  now += 2ms;
  int asked = 0;
  for (auto t = now; t <= now + 3s; t += 25ms) {
    EXPECT_TRUE(pacer.caughtUp(t));
    if (pacer.askAfter(kSweepStep, t)) {
      ++asked;
      pacer.answered(1, t + 1ms);
    }
  }
  EXPECT_EQ(asked, 3);  // one in each second
  // An answer that takes longer than a step: slow again, asked each frame.
  EXPECT_TRUE(pacer.askAfter(kSweepStep, now + 4s));
  pacer.answered(1, now + 4s + 300ms);
  EXPECT_FALSE(pacer.fast());
  EXPECT_TRUE(pacer.askAfter(kSweepStep, now + 4s + 300ms));
}

// A link across the world with room to spare: every answer takes its
// 200 ms there and back, but a frame in flight adds nothing to it.
TEST(AnswerPacer, ALongWayThereAndBackIsNoSlowLink) {
  AnswerPacer pacer = answeredOnce(200ms);
  auto now = kStart + 200ms;
  EXPECT_TRUE(pacer.askAfter(kMenuFrame, now));
  pacer.answered(1, now + 205ms);
  EXPECT_TRUE(pacer.fast());
  // The same way with a slow line in it: the frame adds a second.
  AnswerPacer slow = answeredOnce(200ms);
  EXPECT_TRUE(slow.askAfter(kMenuFrame, now));
  slow.answered(1, now + 1200ms);
  EXPECT_FALSE(slow.fast());
}

TEST(AnswerPacer, AnUnansweredQuestionHoldsFramesBackOnlyAWhile) {
  AnswerPacer pacer = answeredOnce();
  auto now = kStart + 40ms;
  ASSERT_TRUE(pacer.askAfter(kMenuFrame, now));
  // What was in flight at the slowest rate served, and a second more.
  const auto patience =
      AnswerPacer::kPatience +
      std::chrono::duration_cast<AnswerPacer::Clock::duration>(std::chrono::duration<double>(
          static_cast<double>(kMenuFrame) / AnswerPacer::kSlowestBytesPerSecond));
  EXPECT_FALSE(pacer.caughtUp(now + patience - 1ms));
  EXPECT_TRUE(pacer.caughtUp(now + patience));
  now += patience;
  // Lost in a row, the questions stop; frames are never held back again.
  for (int lost = 1; lost < AnswerPacer::kMostUnanswered; ++lost) {
    ASSERT_TRUE(pacer.askAfter(kSweepStep, now));
    now += 2s;
    EXPECT_TRUE(pacer.caughtUp(now));
  }
  EXPECT_FALSE(pacer.answering());
  EXPECT_FALSE(pacer.askAfter(kSweepStep, now));
  EXPECT_FALSE(pacer.answerDue(now));
  // The lost questions' answers come after all: the first three are theirs
  // and release nothing early, and the terminal is asked again.
  pacer.answered(AnswerPacer::kMostUnanswered, now);
  EXPECT_TRUE(pacer.answering());
  ASSERT_TRUE(pacer.askAfter(kSweepStep, now));
  EXPECT_FALSE(pacer.caughtUp(now + 10ms));
  pacer.answered(1, now + 40ms);
  EXPECT_TRUE(pacer.caughtUp(now + 40ms));
}

TEST(AnswerPacer, AFirstAnswerThatComesLateStartsThePacing) {
  AnswerPacer pacer;
  ASSERT_TRUE(pacer.askAfter(kSessionStart, kStart));
  EXPECT_TRUE(pacer.caughtUp(kStart + 5s));  // given up
  EXPECT_FALSE(pacer.askAfter(kMenuFrame, kStart + 5s));
  pacer.answered(1, kStart + 6s);
  EXPECT_TRUE(pacer.answering());
  EXPECT_TRUE(pacer.askAfter(kSweepStep, kStart + 6s));
  EXPECT_FALSE(pacer.caughtUp(kStart + 6s));
}

}  // namespace
