// A host with limits on a caller's session, for a board's door and a
// telnet service: it ends the program after so long without a key (idle)
// and when the caller's time is up. A minute before either, one line says
// so over the bottom row of what is shown, outside the screen model, so
// the program's screens stay as they are; a key takes the idle notice away
// again. At the end the line says why, and console::ProgramEnd unwinds:
// a form in progress writes nothing, as at the end of input.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "console/host.hpp"
#include "console/screen.hpp"

namespace console {

inline constexpr int kExitSessionOver = 1;

// How long before the end the notice comes.
inline constexpr Duration kNoticeAhead = std::chrono::minutes(1);

struct SessionLimits {
  std::optional<Duration> idle;  // the longest time without a key
  std::optional<Duration> time;  // the session's whole time
};

constexpr bool anyLimit(const SessionLimits& limits) {
  return limits.idle.has_value() || limits.time.has_value();
}

inline constexpr std::string_view kIdleNotice =
    "No key for a while: this session ends in a minute unless a key is pressed.";
inline constexpr std::string_view kTimeNotice =
    "Your time is nearly up: this session ends in a minute.";
inline constexpr std::string_view kIdleEnded = "No key for too long: the session has ended.";
inline constexpr std::string_view kTimeEnded = "Your time is up: the session has ended.";

class TimedHost final : public Host {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  // The session begins now.
  TimedHost(
      Host& inner, SessionLimits limits,
      Clock now = [] { return std::chrono::steady_clock::now(); });

  void present(const Screen& screen) override;
  ReadResult readKey(Duration timeout) override;
  void sleep(Duration duration) override;
  void beep() override { inner_.beep(); }
  int videoMode() const override { return inner_.videoMode(); }
  void announce(std::string_view text) override { inner_.announce(text); }

  // The line shown over the bottom row, if any.
  std::optional<std::string_view> notice() const { return notice_; }

 private:
  enum class Limit { Idle, Time };
  struct Deadline {
    TimePoint at;
    Limit limit;
  };
  // The first of the two ends, if there is one.
  std::optional<Deadline> nextEnd() const;
  // Shows the notice when its time has come, and ends the program at the end.
  void check();
  // How long may be waited before check() has something to do.
  Duration untilNextEvent() const;
  Duration timeLeftUntil(TimePoint until) const;
  void show(std::optional<std::string_view> notice);
  // Presents `screen` with the notice over its bottom row, if there is one.
  void showOver(const Screen& screen);

  Host& inner_;
  SessionLimits limits_;
  Clock now_;
  TimePoint start_;
  TimePoint lastKey_;
  Screen last_{};
  bool presented_ = false;
  std::optional<std::string_view> notice_;
};

// Runs `run` with the host to use: a TimedHost over `inner` where a limit
// is set, and `inner` itself where none is, so a session without limits
// waits and draws on its host alone.
template <typename Run>
auto runWithLimits(Host& inner, const SessionLimits& limits, Run&& run) {
  if (!anyLimit(limits)) return run(inner);
  TimedHost timed(inner, limits);
  return run(static_cast<Host&>(timed));
}

}  // namespace console
