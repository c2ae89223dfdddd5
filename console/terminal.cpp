#include "console/terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "console/render.hpp"

namespace console {
namespace {

constexpr std::string_view kResetColours = "\x1b[0m";
constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kBell = "\a";
constexpr std::size_t kReadChunk = 256;

termios rawMode(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Milliseconds for poll(), rounded up so that a wait never ends early and
// turns into a spin of zero-length polls.
int pollTimeout(KeyDecoder::Clock::duration d) {
  if (d <= d.zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

}  // namespace

TerminalHost::TerminalHost(int input, int output) : input_(input), output_(output) {
  termios t{};
  if (isatty(input_) && tcgetattr(input_, &t) == 0) {
    saved_ = t;
    termios raw = rawMode(t);
    tcsetattr(input_, TCSAFLUSH, &raw);
  }
  std::string start{kResetColours};
  start += kAutowrapOff;
  start += kClearAll;
  writeAll(start);
}

TerminalHost::~TerminalHost() {
  // The cursor stays where the last screen put it.
  std::string end = std::move(pending_);
  end += kShowCursor;
  end += kResetColours;
  end += kAutowrapOn;
  writeAll(end);
  if (saved_) tcsetattr(input_, TCSADRAIN, &*saved_);
}

void TerminalHost::present(const Screen& screen) {
  std::string frame = render(shown_ ? &*shown_ : nullptr, screen);
  frame += pending_;
  pending_.clear();
  shown_ = screen;
  if (!frame.empty()) writeAll(frame);
}

void TerminalHost::beep() {
  pending_ += kBell;
}

ReadResult TerminalHost::readKey(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    decoder_.advance(Clock::now());
    if (auto key = decoder_.take()) return {ReadStatus::Key, *key};
    if (closed_) return {ReadStatus::Closed, {}};
    const auto now = Clock::now();
    if (now >= deadline) {
      // Do not wait, but take what has already arrived.
      pump(now);
      if (auto key = decoder_.take()) return {ReadStatus::Key, *key};
      return {closed_ ? ReadStatus::Closed : ReadStatus::Timeout, {}};
    }
    // Wake up early when an unfinished sequence settles.
    auto until = deadline;
    if (auto settles = decoder_.deadline()) until = std::min(until, *settles);
    pump(until);
  }
}

void TerminalHost::sleep(Duration duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(deadline);
}

void TerminalHost::pump(Clock::time_point until) {
  if (closed_) {
    // Nothing more can arrive: just let the time pass.
    poll(nullptr, 0, pollTimeout(until - Clock::now()));
    return;
  }
  pollfd fd{input_, POLLIN, 0};
  const int ready = poll(&fd, 1, pollTimeout(until - Clock::now()));
  if (ready < 0) {
    if (errno != EINTR && errno != EAGAIN) {
      closed_ = true;
      decoder_.finish();
    }
    return;
  }
  if (ready == 0) return;
  if (fd.revents & POLLIN) {
    readAvailable();
  } else {
    // Hang-up or an unusable descriptor with nothing left to read.
    closed_ = true;
    decoder_.finish();
  }
}

void TerminalHost::readAvailable() {
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t n = read(input_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // End of input (0), or EIO when the terminal is gone.
    closed_ = true;
    decoder_.finish();
    return;
  }
}

void TerminalHost::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (!outputBroken_ && done < bytes.size()) {
    const ssize_t n = write(output_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fd{output_, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else {
      outputBroken_ = true;  // the terminal is gone; nothing more can be shown
    }
  }
}

}  // namespace console
