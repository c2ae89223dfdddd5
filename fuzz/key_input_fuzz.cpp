// The keyboard path under libFuzzer: any bytes a terminal may send, split
// into reads that arrive at simulated times, go through the key decoder, and
// the keys it gives are typed into line input, one line after another.
//
// Input layout:
//   byte 0     where line input starts: row 1 + (b & 0x7F) % 25; bit 7 shows the cursor
//   byte 1     column 1 + b % 80
//   byte 2     length of the prompt, b % 160
//   byte 3     n, the number of plan bytes that follow
//   n bytes    the plan of the reads: each read takes (low nibble + 1) bytes and
//              arrives kPauses[high nibble] after the one before; the plan
//              repeats until the bytes run out; with no plan, all bytes are one read
//   the rest   the bytes the terminal sends
//
// Every finding is an abort with a line on standard error saying which
// property broke.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/key_decoder.hpp"

namespace {

using namespace std::chrono_literals;
using console::Key;
using console::KeyDecoder;
using TimePoint = KeyDecoder::TimePoint;
using Keys = std::vector<Key>;

constexpr std::size_t kHeaderBytes = 4;
constexpr int kRowChoices = console::kRows;
constexpr int kColumnChoices = console::kColumns;
constexpr std::uint8_t kRowBits = 0x7F;
constexpr std::uint8_t kVisibleBit = 0x80;
constexpr std::size_t kPromptChoices = 160;
constexpr char kPromptGlyph = '>';
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;

// Pauses before a read, around the Escape timeout, at the UTF-8 timeout
// and far beyond it.
constexpr std::array<KeyDecoder::Clock::duration, 16> kPauses{
    0ms, 0ms, 0ms, 0ms, 1ms, 10ms, 25ms, 49ms, 50ms, 50ms, 51ms, 99ms, 100ms, 500ms, 1s, 1min};

// Some time after the clock's epoch, so that nothing starts at zero.
constexpr TimePoint kStart = TimePoint{} + 1h;

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

struct Read {
  std::string_view bytes;
  KeyDecoder::Clock::duration pause{};
};

struct Setup {
  int row = 1;
  int column = 1;
  bool cursorVisible = false;
  std::string prompt;
  std::vector<Read> reads;
  std::string_view stream;
};

Setup parse(std::string_view data) {
  Setup setup;
  if (data.size() < kHeaderBytes) {
    setup.stream = data;
    if (!data.empty()) setup.reads.push_back({data, 0ms});
    return setup;
  }
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
  setup.row = 1 + (byte(0) & kRowBits) % kRowChoices;
  setup.cursorVisible = (byte(0) & kVisibleBit) != 0;
  setup.column = 1 + byte(1) % kColumnChoices;
  setup.prompt.assign(byte(2) % kPromptChoices, kPromptGlyph);
  const std::size_t planBytes = std::min<std::size_t>(byte(3), data.size() - kHeaderBytes);
  const std::string_view plan = data.substr(kHeaderBytes, planBytes);
  setup.stream = data.substr(kHeaderBytes + planBytes);

  std::string_view rest = setup.stream;
  for (std::size_t i = 0; !rest.empty(); ++i) {
    if (plan.empty()) {
      setup.reads.push_back({rest, 0ms});
      break;
    }
    const auto step = static_cast<std::uint8_t>(plan[i % plan.size()]);
    const std::size_t length = std::min<std::size_t>((step & 0x0F) + 1u, rest.size());
    setup.reads.push_back({rest.substr(0, length), kPauses[step >> 4]});
    rest.remove_prefix(length);
  }
  return setup;
}

void takeAll(KeyDecoder& decoder, Keys& keys) {
  while (auto key = decoder.take()) keys.push_back(*key);
}

// Every key the bytes decode to when they all arrive at once.
Keys decodeAtOnce(std::string_view bytes) {
  KeyDecoder decoder;
  Keys keys;
  if (!bytes.empty()) decoder.feed(bytes, kStart);
  decoder.finish();
  takeAll(decoder, keys);
  return keys;
}

// The reads as they come, at one instant.
Keys decodeSplitWithoutTime(const std::vector<Read>& reads) {
  KeyDecoder decoder;
  Keys keys;
  for (const Read& read : reads) {
    decoder.feed(read.bytes, kStart);
    takeAll(decoder, keys);
  }
  decoder.finish();
  takeAll(decoder, keys);
  return keys;
}

Keys decodeByteByByte(std::string_view bytes) {
  KeyDecoder decoder;
  Keys keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) decoder.feed(bytes.substr(i, 1), kStart);
  decoder.finish();
  takeAll(decoder, keys);
  return keys;
}

// An unfinished sequence settles exactly at its deadline, not a moment before.
void checkDeadline(const KeyDecoder& decoder, TimePoint lastRead) {
  const std::optional<TimePoint> deadline = decoder.deadline();
  if (!deadline) return;
  require(*deadline == lastRead + console::kEscapeTimeout ||
              *deadline == lastRead + console::kUtf8Timeout,
          "the deadline is a timeout after the last read");
  KeyDecoder early = decoder;
  early.advance(*deadline - 1ns);
  require(early.deadline() == deadline, "nothing settles before the deadline");
  KeyDecoder onTime = decoder;
  onTime.advance(*deadline);
  require(!onTime.deadline(), "everything unfinished settles at the deadline");
}

// The reads at their times, as the terminal host feeds them, with the clock
// also looked at half-way through each pause. Where a pause reaches the
// deadline of what was unfinished, whatever came before has settled: the
// keys are those of each such stretch of bytes decoded on its own.
Keys decodeTimed(const std::vector<Read>& reads) {
  KeyDecoder decoder;
  Keys keys;
  Keys expected;
  std::string stretch;
  TimePoint now = kStart;
  for (const Read& read : reads) {
    if (const auto settles = decoder.deadline(); settles && now + read.pause >= *settles) {
      const Keys settled = decodeAtOnce(stretch);
      expected.insert(expected.end(), settled.begin(), settled.end());
      stretch.clear();
    }
    decoder.advance(now + read.pause / 2);
    takeAll(decoder, keys);
    now += read.pause;
    decoder.feed(read.bytes, now);
    takeAll(decoder, keys);
    checkDeadline(decoder, now);
    stretch += read.bytes;
  }
  decoder.finish();
  require(!decoder.deadline(), "nothing is unfinished after the end of input");
  takeAll(decoder, keys);
  const Keys settled = decodeAtOnce(stretch);
  expected.insert(expected.end(), settled.begin(), settled.end());
  require(keys == expected, "a pause past the timeout settles what came before it, nothing else");
  return keys;
}

void checkKeys(const Keys& keys) {
  for (const Key& key : keys) {
    switch (key.kind) {
      case Key::Kind::Char:
        require(key.code != 0, "no key has code 0");
        break;
      case Key::Kind::Extended:
        require(key.code == console::scan::kUp || key.code == console::scan::kDown ||
                    key.code == console::scan::kHome || key.code == console::scan::kEnd,
                "an extended key is Up, Down, Home or End");
        break;
      case Key::Kind::Unmappable:
        require(key.code == 0, "an unmappable key carries no code");
        break;
      case Key::Kind::Mouse:
        require(key.code <= console::mouse::kWheelDown && key.row >= 1 && key.col >= 1,
                "a mouse report is a press or the wheel, somewhere on the terminal");
        break;
    }
  }
}

bool isControl(std::uint8_t code) {
  return code < kFirstPrintable || code == kDelete;
}

// A key with a control code (Enter, Backspace, Escape, Ctrl+C, ...) takes a
// control byte of its own: ESC, CR, DEL and the like. A typed or pasted
// glyph whose code is a control code (♥ ← ♪ ◘) gives none.
void checkControlCodes(std::string_view stream, const Keys& keys) {
  const auto bytes = std::count_if(stream.begin(), stream.end(),
                                   [](char c) { return isControl(static_cast<std::uint8_t>(c)); });
  const auto codes = std::count_if(keys.begin(), keys.end(), [](const Key& key) {
    return key.kind == Key::Kind::Char && isControl(key.code);
  });
  require(codes <= bytes, "every key with a control code comes from a control byte of its own");
}

// Hands out the decoded keys, then reports the input closed. Keeps the
// screen shown when Enter was read.
class TypedKeys final : public console::Host {
 public:
  explicit TypedKeys(const Keys& keys) : keys_(keys) {}

  void present(const console::Screen& screen) override {
    const console::Cursor& c = screen.cursor;
    require(c.row >= 1 && c.row <= console::kRows && c.col >= 1 && c.col <= console::kColumns,
            "the cursor stays on the screen");
    shown_ = &screen;
  }

  console::ReadResult readKey(console::Duration) override {
    if (next_ == keys_.size()) return {console::ReadStatus::Closed, {}};
    const Key key = keys_[next_++];
    if (key == Key::enter()) {
      require(shown_ != nullptr, "the screen is shown before a key is read");
      beforeEnter_ = *shown_;
    }
    return {console::ReadStatus::Key, key};
  }

  void sleep(console::Duration) override {}
  void beep() override {}
  int videoMode() const override { return console::kVideoModeColourText; }

  std::size_t next() const { return next_; }
  bool allRead() const { return next_ == keys_.size(); }
  const console::Screen& beforeEnter() const { return beforeEnter_; }

 private:
  const Keys& keys_;
  std::size_t next_ = 0;
  const console::Screen* shown_ = nullptr;
  console::Screen beforeEnter_{};
};

// What one line input makes of the keys from `first` on: typed characters
// go on the end, Backspace takes the last away, Escape empties the line,
// Enter ends it, Ctrl+C breaks off; a character past the limit is refused.
enum class Change : std::uint8_t { None, Typed, Erased };

struct Edited {
  std::string line;
  std::size_t longest = 0;  // the most characters the line ever had
  Change last = Change::None;
  std::size_t keysUsed = 0;
  bool ended = false;
  bool broken = false;
};

Edited edit(const Keys& keys, std::size_t first) {
  Edited e;
  for (std::size_t i = first; i < keys.size() && !e.ended && !e.broken; ++i) {
    ++e.keysUsed;
    const Key& key = keys[i];
    if (key.kind != Key::Kind::Char) continue;
    switch (key.code) {
      case console::code::kEnter:
        e.ended = true;
        break;
      case console::code::kBackspace:
        if (!e.line.empty()) {
          e.line.pop_back();
          e.last = Change::Erased;
        }
        break;
      case console::code::kEscape:
        if (!e.line.empty()) {
          e.line.clear();
          e.last = Change::Erased;
        }
        break;
      case console::code::kCtrlC:
        e.broken = true;
        break;
      default:
        if (key.code >= kFirstPrintable && e.line.size() < console::kLineInputLimit) {
          e.line.push_back(static_cast<char>(key.code));
          e.last = Change::Typed;
          e.longest = std::max(e.longest, e.line.size());
        }
        break;
    }
  }
  return e;
}

// The screen just before Enter: the prompt and the line printed from where
// the input started, with blanks where erased characters stood. The cursor
// stands after the last typed character, or on the last erased one, or
// where the input started when the line is empty; it moves up with the
// text area when typing further along scrolled it. Not checked when the
// input starts on row 25, which never scrolls: there a row typed again
// scrolls the text area again.
void checkEcho(const console::Console& before, std::string_view prompt, const Edited& edited,
               const console::Screen& shown) {
  console::Console twin = before;
  twin.print(prompt, false);
  if (twin.screen().cursor.row == console::kRows) return;

  const std::size_t length = edited.line.size();
  std::string laid = edited.line;
  laid.append(edited.longest - length, ' ');
  console::Cursor wanted = twin.screen().cursor;
  bool placed = length == 0;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    const bool scrolls = twin.cursorWaiting() && twin.screen().cursor.row >= console::kScrollRows;
    if (scrolls && placed) --wanted.row;
    twin.print(laid.substr(i, 1), false);
    if (placed) continue;
    if (edited.last == Change::Typed && i + 1 == length) {
      wanted = twin.screen().cursor;
      placed = true;
    } else if (edited.last == Change::Erased && i == length) {
      wanted = twin.screen().cursor;
      if (!twin.cursorWaiting()) --wanted.col;
      placed = true;
    }
  }

  require(shown.cells == twin.screen().cells, "the line is echoed as printed, erased cells blank");
  require(shown.cursor.row == wanted.row && shown.cursor.col == wanted.col,
          "the cursor stands after the line, on the last erased character or at the start");
  require(shown.cursor.visible, "the cursor is shown while a line is typed");
}

void typeLines(const Setup& setup, const Keys& keys) {
  TypedKeys host(keys);
  console::Console con(host);
  con.locate(setup.row, setup.column, setup.cursorVisible ? 1 : 0);
  for (;;) {
    const std::size_t first = host.next();
    const console::Console before = con;
    const Edited edited = edit(keys, first);
    std::string line;
    try {
      line = con.lineInput(setup.prompt);
    } catch (const console::ProgramEnd& end) {
      require(!edited.ended, "line input ends only at Enter, Ctrl+C or the end of input");
      require(host.allRead(), "line input ends the program only once the keys are used up");
      require(end.status == (edited.broken ? console::kExitBreak : console::kExitInputClosed),
              "Ctrl+C is a break, running out of keys an end of input");
      return;
    }
    require(edited.ended, "line input returns only at Enter");
    require(host.next() == first + edited.keysUsed, "line input reads up to its Enter");
    require(line.size() <= console::kLineInputLimit, "a line holds at most 255 characters");
    require(std::none_of(line.begin(), line.end(),
                         [](char c) { return static_cast<std::uint8_t>(c) < kFirstPrintable; }),
            "a line holds no control codes");
    require(line == edited.line, "the line is the typed characters after editing");
    checkEcho(before, setup.prompt, edited, host.beforeEnter());
    require(con.screen().cursor.visible == before.screen().cursor.visible,
            "the cursor's visibility comes back after the line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup setup = parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const Keys atOnce = decodeAtOnce(setup.stream);
  checkKeys(atOnce);
  checkControlCodes(setup.stream, atOnce);
  require(decodeSplitWithoutTime(setup.reads) == atOnce,
          "reads that arrive at one instant decode as one");
  require(decodeByteByByte(setup.stream) == atOnce,
          "bytes that arrive one by one at one instant decode as one read");
  const Keys timed = decodeTimed(setup.reads);
  checkKeys(timed);
  checkControlCodes(setup.stream, timed);
  typeLines(setup, timed);
  return 0;
}
