#include "console/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace console {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kStringTerminator = '\\';  // ESC \ is ST
// A control string longer than this is no terminal's answer: what follows
// is taken as keys again.
constexpr std::size_t kMaxStringBytes = 1024;
// Bytes from here on are no ASCII.
constexpr unsigned char kFirstHighByte = 0x80;
constexpr std::size_t kMaxParams = 32;
// A device attributes answer: ESC [, a private lead, numbers, "c".
constexpr char kAnswerFinal = 'c';
constexpr std::string_view kAnswerLeads = "?=";
constexpr int kMouseReportBytes = 3;
// SGR mouse reports (DECSET 1006): ESC [ < b ; x ; y M for a press, m for
// a release. Button 0 is the main one, 64 and 65 the wheel; 4, 8 and 16
// add Shift, Alt and Ctrl.
constexpr std::string_view kSgrMousePrefix = "<";
constexpr int kMouseLeftButton = 0;
constexpr int kMouseWheelUp = 64;
constexpr int kMouseWheelDown = 65;
constexpr int kMouseModifierBits = 4 | 8 | 16;
constexpr std::size_t kMostMouseDigits = 5;

enum class Introducer : std::uint8_t {
  None,  // a single byte
  Csi,   // ESC [ parameters final
  Ss3,   // ESC O final
};

// `number` is the sequence's first parameter (1 when it has none); further
// parameters are modifiers (ESC [ 1 ; 5 A is Ctrl+Up) and do not change the key.
struct Spelling {
  Introducer introducer;
  char final;
  int number;
  Key key;
};

// Every spelling of every key the program knows, whatever the terminal. A
// lone ESC, the Escape key, is told apart by time (kEscapeTimeout).
constexpr Spelling kSpellings[] = {
    {Introducer::None, '\r', 1, Key::enter()},
    {Introducer::None, '\n', 1, Key::enter()},
    {Introducer::Ss3, 'M', 1, Key::enter()},  // keypad Enter in application mode
    {Introducer::None, '\x7f', 1, Key::backspace()},
    {Introducer::None, '\b', 1, Key::backspace()},
    {Introducer::None, '\x03', 1, Key::ctrlC()},
    {Introducer::Csi, 'A', 1, Key::up()},
    {Introducer::Ss3, 'A', 1, Key::up()},
    {Introducer::Csi, 'a', 1, Key::up()},  // rxvt Shift+Up
    {Introducer::Ss3, 'a', 1, Key::up()},  // rxvt Ctrl+Up
    {Introducer::Csi, 'B', 1, Key::down()},
    {Introducer::Ss3, 'B', 1, Key::down()},
    {Introducer::Csi, 'b', 1, Key::down()},  // rxvt Shift+Down
    {Introducer::Ss3, 'b', 1, Key::down()},  // rxvt Ctrl+Down
    {Introducer::Csi, 'H', 1, Key::home()},
    {Introducer::Ss3, 'H', 1, Key::home()},
    {Introducer::Csi, '~', 1, Key::home()},
    {Introducer::Csi, '~', 7, Key::home()},
    {Introducer::Csi, 'F', 1, Key::end()},
    {Introducer::Ss3, 'F', 1, Key::end()},
    {Introducer::Csi, '~', 4, Key::end()},
    {Introducer::Csi, '~', 8, Key::end()},
};

std::optional<Key> lookUp(Introducer introducer, char final, int number) {
  for (const Spelling& s : kSpellings) {
    if (s.introducer == introducer && s.final == final && s.number == number) return s.key;
  }
  return std::nullopt;
}

// rxvt ends its modified editing keys with ^ (Ctrl), $ (Shift) or @ instead of ~.
char unmodifiedFinal(char final) {
  return (final == '^' || final == '$' || final == '@') ? '~' : final;
}

// The first parameter of "n;m...", 1 when empty; nothing when the
// parameters are not plain numbers (private markers such as < or ?).
std::optional<int> firstNumber(std::string_view params) {
  for (char c : params) {
    if ((c < '0' || c > '9') && c != ';') return std::nullopt;
  }
  std::string_view first = params.substr(0, params.find(';'));
  if (first.empty()) return 1;
  int n = 0;
  auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), n);
  if (error != std::errc{} || end != first.data() + first.size()) return std::nullopt;
  return n;
}

bool isParameter(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool isIntermediate(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool isFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}
bool isPrintable(unsigned char b) {
  return b >= 0x20 && b <= 0x7E;
}
// The bytes after ESC that open a control string, which a terminal sends
// as answers (a colour query's reply, a status report) and never for a
// key: OSC ], DCS P, SOS X, PM ^, APC _. Their 8-bit forms (0x9D, 0x90,
// 0x98, 0x9E, 0x9F) open nothing: in UTF-8 they are no character, and in
// CP437 they are the typed characters of those codes.
bool opensString(unsigned char b) {
  return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';
}

// Typed characters are Unicode scalar values; anything else is dropped.
constexpr utf8::Strictness kTypedStrictness = utf8::Strictness::Scalar;

}  // namespace

void KeyDecoder::feed(std::string_view bytes, TimePoint now) {
  feed(bytes, now, now);
}

void KeyDecoder::feed(std::string_view bytes, TimePoint quietUntil, TimePoint now) {
  advance(std::min(quietUntil, now));
  for (char c : bytes) step(static_cast<unsigned char>(c));
  lastByte_ = now;
}

void KeyDecoder::advance(TimePoint now) {
  if (state_ != State::Ground && now - lastByte_ >= timeout()) settle();
}

void KeyDecoder::finish() {
  if (state_ != State::Ground) settle();
}

std::optional<Key> KeyDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<KeyDecoder::TimePoint> KeyDecoder::deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  return lastByte_ + timeout();
}

KeyDecoder::Clock::duration KeyDecoder::timeout() const {
  if (state_ == State::Utf8) return kUtf8Timeout;
  return kEscapeTimeout;
}

// A lone ESC is the Escape key; a typed character that never completed is
// refused as unmappable; any other unfinished sequence is dropped.
void KeyDecoder::settle() {
  if (state_ == State::Escape) keys_.push_back(Key::escape());
  if (state_ == State::Utf8 && keepUtf8_) keys_.push_back(Key::unmappable());
  state_ = State::Ground;
}

void KeyDecoder::step(unsigned char byte) {
  switch (state_) {
    case State::Ground:
      return ground(byte);
    case State::Escape:
      return escape(byte);
    case State::Csi:
      return csi(byte);
    case State::LinuxFunction:
      state_ = State::Ground;  // ESC [ [ and one letter: dropped
      return;
    case State::Ss3:
      return ss3(byte);
    case State::Utf8:
      return continueUtf8(byte);
    case State::Skip:
      if (--skipMissing_ == 0) state_ = State::Ground;
      return;
    case State::String:
    case State::StringEscape:
      return controlString(byte);
  }
}

// A control string ends with ST (ESC \) or BEL, is cut off by another
// ESC sequence, or is dropped when it grows too long or times out.
void KeyDecoder::controlString(unsigned char byte) {
  if (state_ == State::StringEscape) {
    if (byte == kStringTerminator) {
      state_ = State::Ground;
      return;
    }
    state_ = State::Escape;
    return escape(byte);
  }
  if (byte == kBel) {
    state_ = State::Ground;
  } else if (byte == kEsc) {
    state_ = State::StringEscape;
  } else if (++stringBytes_ > kMaxStringBytes) {
    state_ = State::Ground;
  }
}

void KeyDecoder::ground(unsigned char byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    return;
  }
  if (byte >= kFirstHighByte) {
    if (charset_ == Charset::Cp437) {
      keys_.push_back(Key::character(byte));
      return;
    }
    if (charset_ == Charset::Ascii) return;  // no character of ASCII
    return startUtf8(byte, true);
  }
  if (auto key = lookUp(Introducer::None, static_cast<char>(byte), 1)) {
    keys_.push_back(*key);
    return;
  }
  // Other control bytes are the PC's Ctrl+letter codes; NUL carries none.
  if (byte != 0) keys_.push_back(Key::character(byte));
}

void KeyDecoder::escape(unsigned char byte) {
  params_.clear();
  malformed_ = false;
  if (byte == '[') {
    state_ = State::Csi;
  } else if (opensString(byte)) {
    state_ = State::String;
    stringBytes_ = 0;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (isPrintable(byte)) {
    state_ = State::Ground;  // Alt with a key: no PC key, dropped
  } else if (byte >= kFirstHighByte) {
    // Alt with a typed character: dropped whole.
    if (charset_ == Charset::Utf8) {
      startUtf8(byte, false);
    } else {
      state_ = State::Ground;
    }
  } else {
    // A control byte is never part of a sequence: the ESC was the Escape key.
    keys_.push_back(Key::escape());
    state_ = State::Ground;
    ground(byte);
  }
}

void KeyDecoder::csi(unsigned char byte) {
  if (byte == '[' && params_.empty() && !malformed_) {
    state_ = State::LinuxFunction;
  } else if (isParameter(byte)) {
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(byte);
    } else {
      malformed_ = true;
    }
  } else if (byte == '$' || isFinal(byte)) {
    // $ ends rxvt's Shift+editing keys although it is an intermediate byte.
    sequenceEnd(true, static_cast<char>(byte));
  } else if (isIntermediate(byte)) {
    malformed_ = true;
  } else {
    // A control or non-ASCII byte breaks the sequence off; it counts on its own.
    state_ = State::Ground;
    ground(byte);
  }
}

void KeyDecoder::ss3(unsigned char byte) {
  if (isParameter(byte)) {
    if (params_.size() < kMaxParams) {
      params_ += static_cast<char>(byte);
    } else {
      malformed_ = true;
    }
  } else if (isFinal(byte)) {
    sequenceEnd(false, static_cast<char>(byte));
  } else {
    state_ = State::Ground;
    ground(byte);
  }
}

void KeyDecoder::sequenceEnd(bool csi, char final) {
  state_ = State::Ground;
  // The terminal's answer to the program's question which terminal it is
  // (ESC [ ? 64 ; 1 ; 2 c), however many attributes it lists.
  if (csi && final == kAnswerFinal && !params_.empty() &&
      kAnswerLeads.find(params_.front()) != std::string_view::npos) {
    ++answers_;
    return;
  }
  if (malformed_) return;
  if (csi && final == 'M' && params_.empty()) {
    // An X10 mouse report: three raw bytes follow.
    state_ = State::Skip;
    skipMissing_ = kMouseReportBytes;
    return;
  }
  if (csi && (final == 'M' || final == 'm') && params_.starts_with(kSgrMousePrefix)) {
    if (final == 'M') mouseReport();  // a release tells nothing more
    return;
  }
  auto number = firstNumber(params_);
  if (!number) return;
  std::optional<Key> key;
  if (csi) {
    key = lookUp(Introducer::Csi, unmodifiedFinal(final), *number);
  } else {
    // SS3 keys carry no number of their own; a parameter is a modifier.
    key = lookUp(Introducer::Ss3, final, 1);
  }
  if (key) keys_.push_back(*key);
}

void KeyDecoder::mouseReport() {
  // ESC [ < button ; column ; row M, all in decimal.
  std::array<int, 3> numbers{};
  std::size_t at = kSgrMousePrefix.size();
  for (int& n : numbers) {
    const std::size_t end = std::min(params_.find(';', at), params_.size());
    if (end == at || end - at > kMostMouseDigits) return;
    n = 0;
    for (std::size_t i = at; i < end; ++i) {
      if (params_[i] < '0' || params_[i] > '9') return;
      n = n * 10 + (params_[i] - '0');
    }
    at = end + 1;
  }
  if (at <= params_.size()) return;  // more numbers than three
  const int button = numbers[0] & ~kMouseModifierBits;
  const int column = numbers[1];
  const int row = numbers[2];
  if (row < 1 || column < 1) return;
  if (button == kMouseLeftButton) {
    keys_.push_back(Key::mouseAt(mouse::kPress, row, column));
  } else if (button == kMouseWheelUp) {
    keys_.push_back(Key::mouseAt(mouse::kWheelUp, row, column));
  } else if (button == kMouseWheelDown) {
    keys_.push_back(Key::mouseAt(mouse::kWheelDown, row, column));
  }
}

void KeyDecoder::startUtf8(unsigned char lead, bool keep) {
  const std::size_t length = utf8::sequenceLength(lead, kTypedStrictness);
  if (length < 2) {
    state_ = State::Ground;  // invalid UTF-8: dropped
    return;
  }
  state_ = State::Utf8;
  utf8Bytes_[0] = static_cast<char>(lead);
  utf8Length_ = length;
  utf8Have_ = 1;
  keepUtf8_ = keep;
}

void KeyDecoder::continueUtf8(unsigned char byte) {
  if (!utf8::isContinuation(byte)) {
    // The character broke off: dropped, and this byte counts on its own.
    state_ = State::Ground;
    ground(byte);
    return;
  }
  utf8Bytes_[utf8Have_++] = static_cast<char>(byte);
  if (utf8Have_ < utf8Length_) return;
  state_ = State::Ground;
  const utf8::Decoded decoded =
      utf8::decode(std::string_view(utf8Bytes_.data(), utf8Length_), 0, kTypedStrictness);
  if (!keepUtf8_ || !decoded.value) return;
  keys_.push_back(typedKey(*decoded.value));
}

}  // namespace console
