#include "console/timed_host.hpp"

#include <algorithm>

#include "console/colour.hpp"
#include "console/console.hpp"

namespace console {

namespace {

constexpr int kNoticeRow = kRows;
constexpr std::uint8_t kNoticeAttribute = attributeOf(colour::kWhite, colour::kRed);
constexpr std::uint8_t kBlank = ' ';

Screen withNotice(Screen screen, std::string_view notice) {
  for (int col = 1; col <= kColumns; ++col) {
    const auto i = static_cast<std::size_t>(col - 1);
    const std::uint8_t ch = i < notice.size() ? static_cast<std::uint8_t>(notice[i]) : kBlank;
    screen.at(kNoticeRow, col) = Cell{ch, kNoticeAttribute};
  }
  return screen;
}

}  // namespace

TimedHost::TimedHost(Host& inner, SessionLimits limits, Clock now)
    : inner_(inner), limits_(limits), now_(std::move(now)), start_(now_()), lastKey_(start_) {}

void TimedHost::present(const Screen& screen) {
  last_ = screen;
  presented_ = true;
  check();
  showOver(screen);
}

void TimedHost::showOver(const Screen& screen) {
  // Without a notice the screen goes on as it is, not copied.
  if (notice_) {
    inner_.present(withNotice(screen, *notice_));
  } else {
    inner_.present(screen);
  }
}

ReadResult TimedHost::readKey(Duration timeout) {
  const TimePoint until = now_() + timeout;
  for (;;) {
    check();
    const Duration left = timeLeftUntil(until);
    const ReadResult read = inner_.readKey(std::min(untilNextEvent(), left));
    if (read.status == ReadStatus::Key) {
      lastKey_ = now_();
      if (notice_ == kIdleNotice) show(std::nullopt);
      return read;
    }
    if (read.status == ReadStatus::Closed || now_() >= until) return read;
  }
}

void TimedHost::sleep(Duration duration) {
  // The inner host sleeps out what is left in one call, unless a notice or
  // an end falls due before; the wait is never cut into slices shorter
  // than the host's clock can tell.
  const TimePoint until = now_() + duration;
  for (Duration left = timeLeftUntil(until); left > Duration::zero(); left = timeLeftUntil(until)) {
    check();
    const Duration next = untilNextEvent();
    inner_.sleep(std::min(next, left));
    if (next >= left) break;
  }
  check();
}

Duration TimedHost::timeLeftUntil(TimePoint until) const {
  // Rounded up: a part of a millisecond left is a millisecond to wait, not
  // none, which would return at once and spin until the moment.
  return std::max(std::chrono::ceil<Duration>(until - now_()), Duration::zero());
}

std::optional<TimedHost::Deadline> TimedHost::nextEnd() const {
  std::optional<Deadline> first;
  if (limits_.time) first = Deadline{start_ + *limits_.time, Limit::Time};
  if (limits_.idle) {
    const TimePoint idleEnd = lastKey_ + *limits_.idle;
    if (!first || idleEnd < first->at) first = Deadline{idleEnd, Limit::Idle};
  }
  return first;
}

Duration TimedHost::untilNextEvent() const {
  const std::optional<Deadline> end = nextEnd();
  constexpr Duration kForever = std::chrono::hours(24);
  if (!end) return kForever;
  const TimePoint now = now_();
  const TimePoint noticeAt = end->at - kNoticeAhead;
  const TimePoint next = notice_ || now >= noticeAt ? end->at : noticeAt;
  // Rounded up, so the wait ends at the moment, not just before it.
  return std::max(std::chrono::ceil<Duration>(next - now), Duration(1));
}

void TimedHost::check() {
  const std::optional<Deadline> end = nextEnd();
  if (!end) return;
  const TimePoint now = now_();
  if (now >= end->at) {
    show(end->limit == Limit::Idle ? kIdleEnded : kTimeEnded);
    throw ProgramEnd{kExitSessionOver};
  }
  if (now >= end->at - kNoticeAhead) {
    const std::string_view wanted = end->limit == Limit::Idle ? kIdleNotice : kTimeNotice;
    if (notice_ != wanted) show(wanted);
  }
}

void TimedHost::show(std::optional<std::string_view> notice) {
  notice_ = notice;
  if (presented_) showOver(last_);
}

}  // namespace console
