#include "hosts/posix/caller_lines.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "hosts/posix/emergency.hpp"
#include "hosts/posix/line_limits.hpp"
#include "plain/plain_mode.hpp"

namespace hosts::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCtrlC = 0x03;
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kEscape = 0x1B;
constexpr char kBell = 0x07;
constexpr char kFirstPrintable = 0x20;
constexpr std::string_view kRubOut = "\b \b";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kLongestLine = console::kLineInputLimit;
constexpr std::size_t kReadChunk = 256;
// A key sequence (an arrow: ESC [ A) that follows an Escape this soon is
// one key, not an Escape and then text.
constexpr auto kSequenceTime = std::chrono::milliseconds(50);

// The caller's terminal, when it is one, without its own echo and line
// editing while the program reads; given back as it was.
class RawWhileReading {
 public:
  explicit RawWhileReading(int fd) : fd_(fd) {
    termios t{};
    if (isatty(fd_) != 1 || tcgetattr(fd_, &t) != 0) return;
    saved_ = t;
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSAFLUSH, &t);
  }
  ~RawWhileReading() {
    if (saved_) tcsetattr(fd_, TCSADRAIN, &*saved_);
  }
  RawWhileReading(const RawWhileReading&) = delete;
  RawWhileReading& operator=(const RawWhileReading&) = delete;

 private:
  int fd_;
  std::optional<termios> saved_;
};

class CallerLines final : public plain::LineIo {
 public:
  CallerLines(int input, int output, TelnetLink* link, console::Charset charset,
              const console::SessionLimits& limits)
      : input_(input), output_(output), link_(link), charset_(charset), limits_(limits) {
    if (link_) send(link_->takeReplies(), true);
  }

  plain::InputLine readLine() override { return readLineTyped({}); }

  plain::InputLine readLineTyped(std::string_view typed) override {
    std::string line;
    for (char c : typed) {
      if ((c >= kFirstPrintable && c != kDelete) && line.size() < kLongestLine) line += c;
    }
    echo(line);
    for (;;) {
      while (!pending_.empty()) {
        const char c = pending_.front();
        pending_.erase(0, 1);
        const Clock::time_point at = arrived_;
        if (afterEscape_ && (c == '[' || c == 'O') && at - escapeAt_ < kSequenceTime) {
          inSequence_ = true;
          afterEscape_ = false;
          continue;
        }
        afterEscape_ = false;
        if (inSequence_) {
          // The parameters of a sequence, then its final letter: no key here.
          if (c >= '@' && c <= '~') inSequence_ = false;
          continue;
        }
        if (c == '\r' || c == '\n') {
          echo(kLineEnd);
          return {plain::InputStatus::Line, std::move(line), false};
        }
        if (c == kCtrlC) {
          echo(kLineEnd);
          return {plain::InputStatus::Interrupted, {}, false};
        }
        if (c == kBackspace || c == kDelete) {
          if (!line.empty()) {
            dropLastCharacter(line);
            echo(kRubOut);
          }
        } else if (c == kEscape) {
          afterEscape_ = true;
          escapeAt_ = at;
          while (!line.empty()) {
            dropLastCharacter(line);
            echo(kRubOut);
          }
        } else if (c < kFirstPrintable ||
                   (charset_ == console::Charset::Ascii && static_cast<unsigned char>(c) >= 0x80) ||
                   line.size() >= kLongestLine) {
          // A control, a character beyond ASCII, a 256th character.
          echo(std::string_view(&kBell, 1));
        } else {
          line += c;
          echo(std::string_view(&c, 1));
        }
      }
      if (!fill())
        return {over_ ? plain::InputStatus::SessionOver : plain::InputStatus::End, {}, false};
    }
  }

  bool write(std::string_view bytes) override {
    std::string lines;
    for (char c : bytes) {
      if (c == '\n') {
        lines += kLineEnd;
      } else {
        lines += c;
      }
    }
    return send(lines, false);
  }
  // The caller sees the refusals too; standard error is the board's.
  void writeError(std::string_view bytes) override { write(bytes); }

 private:
  void echo(std::string_view bytes) { send(bytes, false); }

  // One character off the end: in UTF-8 its lead byte and what follows it.
  void dropLastCharacter(std::string& line) const {
    constexpr unsigned char kContinuationMask = 0xC0;
    constexpr unsigned char kContinuation = 0x80;
    if (charset_ == console::Charset::Utf8) {
      while (line.size() > 1 &&
             (static_cast<unsigned char>(line.back()) & kContinuationMask) == kContinuation) {
        line.pop_back();
      }
    }
    line.pop_back();
  }

  bool send(std::string_view bytes, bool protocol) {
    if (broken_) return false;
    std::string wire = link_ && !protocol ? link_->send(bytes) : std::string(bytes);
    std::string_view rest = wire;
    while (!rest.empty()) {
      const ssize_t n = ::write(output_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd fd{output_, POLLOUT, 0};
        poll(&fd, 1, -1);
        continue;
      }
      if (n <= 0) {
        broken_ = true;  // the caller has gone: the next read tells
        return false;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits for bytes from the caller until the session's limits say
  // otherwise; false when no byte will come again.
  bool fill() {
    for (;;) {
      if (broken_) return false;
      const LineLimits::Due due = limits_.due(Clock::now());
      if (due.ended) {
        write(std::string(kLineEnd) + std::string(*due.ended) + "\n");
        over_ = true;
        return false;
      }
      if (due.notice) write(std::string(kLineEnd) + std::string(*due.notice) + "\n");
      pollfd fd{input_, POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(due.wait.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      char buffer[kReadChunk];
      const ssize_t n = ::read(input_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;  // the end of input, a hang-up (EIO, ECONNRESET)
      const std::string_view raw(buffer, static_cast<std::size_t>(n));
      const std::string keys = link_ ? link_->receive(raw) : std::string(raw);
      if (link_) send(link_->takeReplies(), true);
      if (keys.empty()) continue;
      arrived_ = Clock::now();
      limits_.keyCame(arrived_);
      pending_ += keys;
      return true;
    }
  }

  int input_;
  int output_;
  TelnetLink* link_;
  console::Charset charset_;
  LineLimits limits_;
  Clock::time_point arrived_ = Clock::now();
  Clock::time_point escapeAt_{};
  std::string pending_;
  bool afterEscape_ = false;
  bool inSequence_ = false;
  bool broken_ = false;
  bool over_ = false;  // the session's limits ended it
};

}  // namespace

int runCallerPlainMode(int input, int output, TelnetLink* link, console::Charset charset,
                       const console::SessionLimits& limits, forms::ApplicationStore& store,
                       const forms::Prefill& prefill) {
  // The signals that end the program remove a temporary file the writer has
  // in progress.
  emergency::begin(emergency::Session{});
  int status = 0;
  {
    const RawWhileReading raw(input);
    CallerLines io(input, output, link, charset, limits);
    status = plain::runPlainMode(io, charset, store, prefill);
  }
  emergency::end();
  return status;
}

}  // namespace hosts::posix
