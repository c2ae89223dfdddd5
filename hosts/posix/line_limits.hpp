// The limits of a session read line by line (plain mode, for a caller or on
// the process's own streams): when the notice comes a minute before the
// end, and when the session ends, counted from its start and from its last
// key. The reader waits for input no longer than it is told, writes the
// lines it is given, and ends where it is told to.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "console/timed_host.hpp"

namespace hosts::posix {

class LineLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // The session begins at `start`.
  explicit LineLimits(const console::SessionLimits& limits, Clock::time_point start = Clock::now())
      : limits_(limits), start_(start), lastKey_(start) {}

  struct Due {
    std::optional<std::string_view> notice;  // to write now, once
    std::optional<std::string_view> ended;   // the session is over: the last line
    std::chrono::milliseconds wait{};        // how long input may be waited for
  };
  // What is due at `now`.
  Due due(Clock::time_point now);
  // Input came at `now`: the idle time starts again, and its notice is over.
  void keyCame(Clock::time_point now);

  bool any() const { return console::anyLimit(limits_); }

 private:
  enum class Noticed { None, Idle, Time };

  console::SessionLimits limits_;
  Clock::time_point start_;
  Clock::time_point lastKey_;
  Noticed noticed_ = Noticed::None;
};

}  // namespace hosts::posix
