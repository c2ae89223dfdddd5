#include "console/answer_pacer.hpp"

namespace console {
namespace {

AnswerPacer::Clock::duration timeAtSlowestRate(std::size_t bytes) {
  return std::chrono::duration_cast<AnswerPacer::Clock::duration>(std::chrono::duration<double>(
      static_cast<double>(bytes) / AnswerPacer::kSlowestBytesPerSecond));
}

}  // namespace

bool AnswerPacer::askAfter(std::size_t bytes, TimePoint now) {
  unconfirmed_ += bytes;
  if (gaveUp_) return false;
  bool ask = false;
  if (!heard_) {
    ask = !asked_;  // one question, until the terminal is known to answer
  } else if (!fast_) {
    ask = true;
  } else {
    ask = out_.empty() && now - lastAsked_ >= kProbeEvery;
  }
  if (!ask) return false;
  const std::size_t inFlight = unconfirmed_ + (out_.empty() ? 0 : out_.back().inFlight);
  out_.push_back({now, inFlight, now + kPatience + timeAtSlowestRate(inFlight)});
  unconfirmed_ = 0;
  asked_ = true;
  lastAsked_ = now;
  return true;
}

void AnswerPacer::answered(int count, TimePoint now) {
  for (int i = 0; i < count; ++i) {
    heard_ = true;
    gaveUp_ = false;
    unanswered_ = 0;
    if (lost_ > 0) {
      --lost_;  // the late answer to a question taken as lost
      continue;
    }
    if (out_.empty()) continue;
    const Question question = out_.front();
    out_.pop_front();
    // What the bytes in flight added to the way there and back: a long way
    // with room to spare is no slow link.
    const Clock::duration took = now - question.asked;
    if (!roundTrip_ || took < *roundTrip_) roundTrip_ = took;
    const Clock::duration added = took - *roundTrip_;
    if (added > kQuickAnswer) {
      fast_ = false;
    } else if (question.inFlight >= kTellingBytes) {
      fast_ = true;
    }
  }
}

bool AnswerPacer::caughtUp(TimePoint now) {
  if (out_.empty()) return true;
  const bool timedOut = now >= out_.front().givenUpAt;
  if (timedOut) {
    lost_ += static_cast<int>(out_.size());
    out_.clear();
  }
  if (!heard_) {
    // Until the terminal has answered once, nothing is held back; one that
    // does not answer the first question in time is asked no more.
    if (timedOut) gaveUp_ = true;
    return true;
  }
  if (!timedOut) return false;
  if (++unanswered_ >= kMostUnanswered) gaveUp_ = true;
  return true;
}

bool AnswerPacer::answerDue(TimePoint now) const {
  return answering() && !out_.empty() && now < out_.front().givenUpAt;
}

}  // namespace console
