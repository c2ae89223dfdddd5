#include "hosts/posix/line_limits.hpp"

#include <algorithm>

namespace hosts::posix {

namespace {

// How long a reader without a limit near waits before it asks again.
constexpr std::chrono::hours kLongWait{1};

}  // namespace

LineLimits::Due LineLimits::due(Clock::time_point now) {
  std::optional<Clock::time_point> end;
  bool byIdle = false;
  if (limits_.idle) {
    end = lastKey_ + std::chrono::duration_cast<Clock::duration>(*limits_.idle);
    byIdle = true;
  }
  if (limits_.time) {
    const Clock::time_point timeEnd =
        start_ + std::chrono::duration_cast<Clock::duration>(*limits_.time);
    if (!end || timeEnd <= *end) {
      end = timeEnd;
      byIdle = false;
    }
  }
  Due due;
  if (!end) {
    due.wait = kLongWait;
    return due;
  }
  if (now >= *end) {
    due.ended = byIdle ? console::kIdleEnded : console::kTimeEnded;
    return due;
  }
  const Clock::time_point noticeAt =
      *end - std::chrono::duration_cast<Clock::duration>(console::kNoticeAhead);
  const bool noticeDue = now >= noticeAt;
  const Noticed kind = byIdle ? Noticed::Idle : Noticed::Time;
  if (noticeDue && noticed_ != kind) {
    noticed_ = kind;
    due.notice = byIdle ? console::kIdleNotice : console::kTimeNotice;
  }
  // Rounded up, so the wait ends at the moment, not just before it.
  due.wait =
      std::max(std::chrono::ceil<std::chrono::milliseconds>((noticeDue ? *end : noticeAt) - now),
               std::chrono::milliseconds(1));
  return due;
}

void LineLimits::keyCame(Clock::time_point now) {
  lastKey_ = now;
  if (noticed_ == Noticed::Idle) noticed_ = Noticed::None;
}

}  // namespace hosts::posix
