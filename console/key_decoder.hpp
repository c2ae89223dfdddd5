// Turns the bytes a terminal sends for keys into the PC's keys. Pure and
// incremental: bytes are fed as they arrive, with the time they arrived, and
// the decoder is told when time passes, so it can tell the Escape key from
// the first byte of a longer sequence.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/key.hpp"
#include "console/terminal_style.hpp"
#include "console/utf8.hpp"

namespace console {

using namespace std::chrono_literals;

// A lone ESC is the Escape key once this long has passed with no further
// byte; an unfinished sequence is dropped after the same time.
constexpr auto kEscapeTimeout = 50ms;

// The bytes of one typed character are sent together, but a slow or busy
// link may hold the rest back: an unfinished UTF-8 character waits this long
// for them, and one that never completes is taken as an unmappable key.
constexpr auto kUtf8Timeout = 1s;

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  // Typed characters come in `charset`: in UTF-8, or in CP437, where each
  // byte from 0x80 on is the PC's character of that code.
  explicit KeyDecoder(Charset charset = Charset::Utf8) : charset_(charset) {}

  // Decodes `bytes`, which arrived at `now`. Time that ran out before they
  // came is accounted first.
  void feed(std::string_view bytes, TimePoint now);

  // Decodes `bytes`, found at `now` but sent at some moment after
  // `quietUntil` (when nothing had yet arrived): an unfinished sequence is
  // settled only if its time ran out by `quietUntil`, and the bytes count
  // as arriving at `now`. Both err on the side of keeping a sequence whole.
  void feed(std::string_view bytes, TimePoint quietUntil, TimePoint now);

  // Time has passed up to `now`.
  void advance(TimePoint now);

  // No byte will ever follow: whatever is unfinished is settled now.
  void finish();

  // The next decoded key, oldest first.
  std::optional<Key> take();
  // Whether a decoded key waits to be taken.
  bool keyWaiting() const { return !keys_.empty(); }

  // How many answers of the terminal to the device attributes question
  // (ESC [ c) came since the last call. They are no keys.
  int takeAnswers() { return std::exchange(answers_, 0); }

  // When an unfinished sequence settles by itself, if there is one.
  std::optional<TimePoint> deadline() const;

 private:
  enum class State : std::uint8_t {
    Ground,
    Escape,         // after ESC
    Csi,            // after ESC [
    LinuxFunction,  // after ESC [ [ (the Linux console's F1-F5)
    Ss3,            // after ESC O
    Utf8,           // inside a multi-byte character
    Skip,           // inside the three raw bytes of an X10 mouse report
    String,         // inside a control string (OSC, DCS, SOS, PM, APC)
    StringEscape,   // after ESC inside a control string
  };

  void step(unsigned char byte);
  void ground(unsigned char byte);
  void escape(unsigned char byte);
  void csi(unsigned char byte);
  void ss3(unsigned char byte);
  void continueUtf8(unsigned char byte);
  void controlString(unsigned char byte);
  void startUtf8(unsigned char lead, bool keep);
  void sequenceEnd(bool csi, char final);
  // An SGR mouse report whose parameters are in params_.
  void mouseReport();
  void settle();
  // How long the unfinished sequence waits for its next byte.
  Clock::duration timeout() const;

  Charset charset_;
  State state_ = State::Ground;
  std::string params_;
  bool malformed_ = false;
  // The bytes of the UTF-8 character under way.
  std::array<char, utf8::kLongestSequence> utf8Bytes_{};
  std::size_t utf8Length_ = 0;
  std::size_t utf8Have_ = 0;
  bool keepUtf8_ = true;
  int skipMissing_ = 0;
  std::size_t stringBytes_ = 0;
  TimePoint lastByte_{};
  std::deque<Key> keys_;
  int answers_ = 0;
};

}  // namespace console
