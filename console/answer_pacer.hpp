// Frames paced by the terminal's own answers. Behind a slow link the bytes
// of a frame wait in buffers the program cannot see into (a pseudo-
// terminal's, a relay's, ssh's, a telnet server's), and a key's frame
// queues behind them. So after a frame the host asks the terminal which
// terminal it is (ESC [ c, which every VT terminal answers); the answer
// comes back only once the terminal has read everything sent before the
// question, and until it has come no further frame is sent: the screen
// steps in between are skipped and the next frame is the newest screen.
//
// Pure: the host tells it what it wrote and what answers came, and when.
// It asks once before the first frame; until a first answer has come,
// frames go as they would without it, and a terminal that does not answer
// in time is asked no more (an answer that comes late starts the pacing
// after all). An answer that takes at most a sweep step longer than the
// quickest one (the way there and back, however long) tells of a fast link
// once a frame of some size was in flight: the terminal is then asked only
// once a second, to notice a link that slows down, and the sweep's steps
// carry no question. A question the terminal leaves unanswered holds the frames
// back at most as long as what was in flight would take at the slowest
// rate served, so the screen never stops for good.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

namespace console {

// Primary device attributes: "which terminal are you?".
inline constexpr std::string_view kAttributesQuestion = "\x1b[c";

class AnswerPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  // An answer that takes at most one sweep step (25 ms) longer than the
  // quickest one, the way there and back: the link keeps up with the sweep.
  static constexpr auto kQuickAnswer = std::chrono::milliseconds(25);
  // At least this much in flight makes a quick answer tell of the rate.
  static constexpr std::size_t kTellingBytes = 256;
  // On a fast link, how often the terminal is still asked.
  static constexpr auto kProbeEvery = std::chrono::seconds(1);
  // An unanswered question holds frames back for this long, and for the
  // time its bytes in flight take at the slowest rate served (2400 bps).
  static constexpr auto kPatience = std::chrono::seconds(1);
  static constexpr double kSlowestBytesPerSecond = 240;
  // Questions left unanswered in a row after which the terminal is asked
  // no more, until it answers again.
  static constexpr int kMostUnanswered = 3;

  // `bytes` were written at `now` (a frame, a bell, a repaint). Whether to
  // send kAttributesQuestion after them; when it says so, the host does.
  bool askAfter(std::size_t bytes, TimePoint now);
  // `count` answers came at `now`.
  void answered(int count, TimePoint now);
  // Whether what was written before has reached the terminal as far as
  // its answers tell: no question is out, or the one out has waited long
  // enough (it is then taken as lost).
  bool caughtUp(TimePoint now);
  // Whether an answer of a terminal that has answered before is still out
  // at `now`: before the terminal is handed back, it is waited for, so
  // that it does not reach the shell.
  bool answerDue(TimePoint now) const;

  // Whether the terminal has answered, and frames are paced by answers.
  bool answering() const { return heard_ && !gaveUp_; }
  // Whether answers come within a sweep step.
  bool fast() const { return fast_; }

 private:
  struct Question {
    TimePoint asked;
    std::size_t inFlight;  // bytes written before it, not known to have arrived
    TimePoint givenUpAt;
  };

  std::deque<Question> out_;     // asked, not answered, oldest first
  int lost_ = 0;                 // questions taken as lost: their answers may still come
  std::size_t unconfirmed_ = 0;  // written since the last question
  bool asked_ = false;           // the first question has gone
  bool heard_ = false;           // an answer has ever come
  bool gaveUp_ = false;          // asking no more, until an answer comes
  bool fast_ = false;
  int unanswered_ = 0;  // questions taken as lost, in a row
  TimePoint lastAsked_{};
  std::optional<Clock::duration> roundTrip_;  // the quickest answer yet
};

}  // namespace console
