// The VT display over a sink that records what it is given and can be made
// to fail: what each host's output sees (the frames, the bell in the same
// write, nothing for an unchanged screen, the restore bytes handed over as
// the cursor moves) and how a failed write ends the program.
#include "console/vt_display.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/terminal_frames.hpp"

namespace {

using console::Cell;
using console::Screen;
using console::VtDisplay;

constexpr const char* kCause = "No space left on device";
// The style of frames on a terminal of exactly 80x25.
constexpr console::TerminalStyle kFilling{.fillsTerminal = true};

class RecordingSink final : public console::ByteSink {
 public:
  // Fails the write numbered `failingWrite` (from 0) and every one after.
  explicit RecordingSink(std::optional<int> failingWrite = std::nullopt)
      : failingWrite_(failingWrite) {}

  bool write(std::string_view bytes) override {
    const int number = attempts++;
    if (failingWrite_ && number >= *failingWrite_) return false;
    writes.emplace_back(bytes);
    return true;
  }
  std::string failure() const override { return kCause; }
  console::TerminalSize size() override { return size_; }
  void keepRestore(std::string_view restore) override { restores.emplace_back(restore); }
  bool drained() override { return drainedNow; }

  bool drainedNow = true;
  int attempts = 0;
  std::vector<std::string> writes;
  std::vector<std::string> restores;
  console::TerminalSize size_ = console::kScreenSize;

 private:
  std::optional<int> failingWrite_;
};

Screen screenWith(int row, int col, std::uint8_t code, bool cursorVisible = false) {
  Screen s;
  s.at(row, col) = Cell{code, 0x1E};
  s.cursor = {row, col + 1, cursorVisible};
  return s;
}

TEST(VtDisplay, EachFlushIsOneWriteWithTheBellAndAnUnchangedScreenWritesNothing) {
  RecordingSink sink;
  VtDisplay display(sink);
  display.begin();
  const Screen first = screenWith(3, 4, 'A');
  display.present(first);
  display.present(first);
  display.beep();
  display.present(first);
  display.beep();
  const Screen second = screenWith(3, 5, 'B');
  display.present(second);
  display.end();

  console::TerminalState terminal;
  const std::string firstFrame = console::frameBetween(nullptr, first, terminal, kFilling);
  const std::string secondFrame = console::frameBetween(&first, second, terminal, kFilling);
  const std::string restore =
      console::restoreSequence(console::positionOf(second.cursor), console::BelowCursor::Erased);
  EXPECT_EQ(sink.writes, (std::vector<std::string>{console::sessionStart(), firstFrame, "\a",
                                                   secondFrame + "\a", restore}));
  // The emergency ways out had the cursor where the shell found it, then
  // where each frame left it.
  EXPECT_EQ(sink.restores,
            (std::vector<std::string>{console::restoreSequence(std::nullopt),
                                      console::restoreSequence(console::positionOf(first.cursor),
                                                               console::BelowCursor::Erased),
                                      restore}));
}

TEST(VtDisplay, AFailedWriteEndsTheProgramOnceWithItsCauseAndWritesNothingMore) {
  struct Case {
    const char* name;
    int failingWrite;  // 0: the session's start, 1: the first frame, 2: a later one
  };
  const std::vector<Case> cases{{"at the start", 0}, {"at the first frame", 1}, {"later", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink(c.failingWrite);
    VtDisplay display(sink);
    display.begin();
    std::optional<int> status;
    testing::internal::CaptureStderr();
    try {
      for (std::uint8_t code = 'A'; code <= 'D'; ++code) {
        display.endIfOutputFailed();
        display.present(screenWith(5, code, code));
        display.endIfOutputFailed();
      }
    } catch (const console::ProgramEnd& end) {
      status = end.status;
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, std::optional{console::kExitFatal});
    EXPECT_EQ(errors, std::string(console::kScreenWriteFailed) + kCause + "\n");
    EXPECT_EQ(sink.writes.size(), static_cast<std::size_t>(c.failingWrite));
    // Taken down afterwards: no second report, nothing written.
    const int attempts = sink.attempts;
    display.end();
    EXPECT_NO_THROW(display.endIfOutputFailed());
    EXPECT_EQ(sink.attempts, attempts);
  }
}

TEST(VtDisplay, ATerminalTooSmallShowsTheNoticeOnceAndTheScreenWhenItGrows) {
  RecordingSink sink;
  sink.size_ = {20, 60};
  VtDisplay display(sink);
  display.begin();
  display.present(screenWith(2, 2, 'A'));
  display.present(screenWith(2, 3, 'B'));
  const std::size_t underNotice = sink.writes.size();
  EXPECT_EQ(sink.writes.front(),
            console::sessionStart() + console::synchronized(console::sizeNotice({20, 60})));
  EXPECT_EQ(underNotice, 1u) << "the program goes on unseen under the notice";

  sink.size_ = console::kScreenSize;
  display.repaint();
  console::TerminalState terminal;
  EXPECT_EQ(sink.writes.back(),
            console::frameBetween(nullptr, screenWith(2, 3, 'B'), terminal, kFilling));
}

// A slow link: while what was sent has not left, screens wait and only
// the newest goes out, as the difference from what was sent before.
TEST(VtDisplay, ScreensWaitForTheOutputAndOnlyTheNewestGoesOut) {
  RecordingSink sink;
  VtDisplay display(sink, kFilling);
  display.begin();
  const Screen first = screenWith(1, 1, 'a');
  display.present(first);
  const std::size_t afterFirst = sink.writes.size();
  sink.drainedNow = false;
  Screen middle = first;
  middle.at(5, 5) = Cell{0x03, 0x1E};  // a heart
  Screen newest = first;
  newest.at(9, 9) = Cell{0x06, 0x1E};  // a spade
  display.present(middle);
  display.present(newest);
  EXPECT_EQ(sink.writes.size(), afterFirst) << "a frame went out before the output drained";
  EXPECT_TRUE(display.deferred());
  display.presentDeferred();
  EXPECT_EQ(sink.writes.size(), afterFirst) << "still not drained";
  sink.drainedNow = true;
  display.presentDeferred();
  ASSERT_EQ(sink.writes.size(), afterFirst + 1);
  EXPECT_FALSE(display.deferred());
  const std::string& frame = sink.writes.back();
  EXPECT_NE(frame.find("\u2660"), std::string::npos);
  EXPECT_EQ(frame.find("\u2665"), std::string::npos) << "the step in between was sent";
}

// A screen that waited is dropped once the one shown is presented again:
// a repaint then draws the one shown, not the one given up.
TEST(VtDisplay, AScreenThatWaitedIsForgottenWhenTheShownOneComesBack) {
  RecordingSink sink;
  VtDisplay display(sink, kFilling);
  display.begin();
  const Screen shown = screenWith(1, 1, 'a');
  display.present(shown);
  sink.drainedNow = false;
  display.present(screenWith(3, 3, 0x06));  // a spade, which waits
  display.present(shown);
  EXPECT_FALSE(display.deferred());
  sink.drainedNow = true;
  display.repaint();
  console::TerminalState terminal;
  EXPECT_EQ(sink.writes.back(), console::frameBetween(nullptr, shown, terminal, kFilling));
}

TEST(VtDisplay, TheLastScreenGoesOutAtTheEndEvenUndrained) {
  RecordingSink sink;
  VtDisplay display(sink, kFilling);
  display.begin();
  display.present(screenWith(1, 1, 'a'));
  sink.drainedNow = false;
  display.present(screenWith(3, 3, 0x06));
  const std::size_t before = sink.writes.size();
  display.end();
  ASSERT_GT(sink.writes.size(), before);
  std::string after;
  for (std::size_t i = before; i < sink.writes.size(); ++i) after += sink.writes[i];
  EXPECT_NE(after.find("\u2660"), std::string::npos) << "the last screen was dropped";
}

}  // namespace
