#include "console/console.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

namespace {

using namespace std::chrono_literals;

// Ranges of the arguments the console accepts.
constexpr int kMaxForeground = 31;
constexpr int kMaxBackground = 15;
constexpr int kMinVisibility = 0;
constexpr int kMaxVisibility = 1;

// Standard output bytes with a meaning of their own; every other byte is a glyph.
constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kSpace = ' ';
constexpr std::uint8_t kFirstPrintable = 0x20;

// Texts of the program's endings.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kInModule = " in module ";
constexpr std::string_view kModuleName = "ZPHAPGEN";
constexpr std::string_view kAtAddress = " at address ";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr std::string_view kBreak = "*Break*";
constexpr std::string_view kEndOfInput = "End of input";

// The report's location: the program's code segment, and an offset that
// tells the errors apart.
constexpr std::uint16_t kReportSegment = 0x1A2F;
constexpr std::uint16_t kReportOffsetBase = 0x0120;
constexpr std::uint16_t kReportOffsetStep = 0x0006;

// How long the report stays before it looks for the key that ends it.
constexpr Duration kReportPause = 250ms;
// A blocking read waits this long at a time; a timeout just reads again.
constexpr Duration kKeyWait = std::chrono::hours(1);

// Where a character sits on the screen.
struct Spot {
  int row = 1;
  int col = 1;
};

// Rows 1-24 move up one row; the new row 24 is blank in `attr`. Row 25 stays.
void scrollTextArea(Screen& screen, std::uint8_t attr) {
  for (int row = 1; row < kScrollRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) screen.at(row, col) = screen.at(row + 1, col);
  }
  for (int col = 1; col <= kColumns; ++col) screen.at(kScrollRows, col) = Cell{kSpace, attr};
}

// The cursor goes down one row to `col`; from row 24 or 25 the text area
// scrolls instead and the cursor lands on row 24. Returns whether it scrolled.
bool lineDown(Screen& screen, bool& waiting, std::uint8_t attr, int col) {
  waiting = false;
  screen.cursor.col = col;
  if (screen.cursor.row >= kScrollRows) {
    scrollTextArea(screen, attr);
    screen.cursor.row = kScrollRows;
    return true;
  }
  ++screen.cursor.row;
  return false;
}

bool newline(Screen& screen, bool& waiting, std::uint8_t attr) {
  return lineDown(screen, waiting, attr, 1);
}

struct Placed {
  Spot spot;      // where the character went
  bool scrolled;  // whether the text area scrolled to make room for it
};

// Stores `ch` at the cursor (first moving down if the cursor waits past the
// end of its row) and advances.
Placed putGlyph(Screen& screen, bool& waiting, std::uint8_t attr, std::uint8_t ch) {
  bool scrolled = false;
  if (waiting) scrolled = newline(screen, waiting, attr);
  const Spot spot{screen.cursor.row, screen.cursor.col};
  screen.at(spot.row, spot.col) = Cell{ch, attr};
  if (screen.cursor.col < kColumns) {
    ++screen.cursor.col;
  } else {
    waiting = true;
  }
  return {spot, scrolled};
}

// Four upper-case hexadecimal digits.
std::string hex4(std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return out;
}

std::string reportAddress(int number) {
  const auto offset = static_cast<std::uint16_t>(kReportOffsetBase +
                                                 static_cast<unsigned>(number) * kReportOffsetStep);
  return hex4(kReportSegment) + ":" + hex4(offset);
}

bool inRange(int value, int low, int high) {
  return value >= low && value <= high;
}

// Input has ended for good: say so and end the program.
[[noreturn]] void endOfInput(Console& con, Host& host) {
  std::string text(kLineEnd);
  text += kEndOfInput;
  text += kLineEnd;
  con.writeStandardOutput(text);
  host.present(con.screen());
  throw ProgramEnd{kExitInputClosed};
}

// Shows the screen and waits as long as it takes for one key.
Key waitForKey(Console& con, Host& host) {
  for (;;) {
    host.present(con.screen());
    const ReadResult read = host.readKey(kKeyWait);
    switch (read.status) {
      case ReadStatus::Key:
        return read.key;
      case ReadStatus::Timeout:
        continue;
      case ReadStatus::Closed:
        endOfInput(con, host);
    }
  }
}

// The end of every failure report: asks for a key, waits for it without
// echo and ends the program with `status`. Keys typed before the question
// was seen do not count; input that has ended counts as the key.
[[noreturn]] void finishReport(Console& con, Host& host, Cursor& cursor, int status,
                               std::string_view report) {
  std::string text(kLineEnd);
  text += kHitAnyKey;
  con.writeStandardOutput(text);
  host.announce(report);
  host.announce(kHitAnyKey);
  cursor.visible = true;
  host.present(con.screen());
  host.sleep(kReportPause);
  while (host.readKey(Duration::zero()).status == ReadStatus::Key) {
  }
  for (;;) {
    host.present(con.screen());
    if (host.readKey(kKeyWait).status != ReadStatus::Timeout) break;
  }
  con.writeStandardOutput(kLineEnd);
  host.present(con.screen());
  throw ProgramEnd{status};
}

}  // namespace

Console::Console(Host& host) : host_(host) {}

void Console::clearScreen() {
  const std::uint8_t attr = attribute();
  for (Cell& cell : screen_.cells) cell = Cell{kSpace, attr};
  screen_.cursor.row = 1;
  screen_.cursor.col = 1;
  waiting_ = false;
}

void Console::setColor(int fg, int bg) {
  if (!inRange(fg, 0, kMaxForeground) || !inRange(bg, 0, kMaxBackground)) {
    fatalError(kErrorIllegalFunctionCall, kIllegalFunctionCall);
  }
  foreground_ = fg;
  background_ = bg;
}

void Console::setColor(int fg) {
  setColor(fg, background_);
}

void Console::locate(int row, int col) {
  locate(row, col, screen_.cursor.visible ? kMaxVisibility : kMinVisibility);
}

void Console::locate(int row, int col, int cursorVisible) {
  if (!inRange(row, 1, kRows) || !inRange(col, 1, kColumns) ||
      !inRange(cursorVisible, kMinVisibility, kMaxVisibility)) {
    fatalError(kErrorIllegalFunctionCall, kIllegalFunctionCall);
  }
  screen_.cursor.row = row;
  screen_.cursor.col = col;
  screen_.cursor.visible = cursorVisible == kMaxVisibility;
  waiting_ = false;
}

void Console::print(std::string_view text, bool newline) {
  const std::uint8_t attr = attribute();
  for (unsigned char ch : text) putGlyph(screen_, waiting_, attr, ch);
  if (newline) console::newline(screen_, waiting_, attr);
}

void Console::writeStandardOutput(std::string_view bytes) {
  const std::uint8_t attr = attribute();
  for (unsigned char ch : bytes) {
    switch (ch) {
      case kCarriageReturn:
        screen_.cursor.col = 1;
        waiting_ = false;
        break;
      case kLineFeed:
        // A line feed keeps the column, except from past the end of a row,
        // where it stands for the start of the next one.
        lineDown(screen_, waiting_, attr, waiting_ ? 1 : screen_.cursor.col);
        break;
      case kBell:
        host_.beep();
        break;
      default:
        putGlyph(screen_, waiting_, attr, ch);
        break;
    }
  }
}

void Console::storeTextBuffer(std::size_t byteOffset, std::uint8_t byte) {
  const std::size_t cell = byteOffset / 2;
  if (cell >= static_cast<std::size_t>(kCellCount)) return;
  if (byteOffset % 2 == 0) {
    screen_.cells[cell].ch = byte;
  } else {
    screen_.cells[cell].attr = byte;
  }
}

int Console::videoMode() const {
  return host_.videoMode();
}

void Console::pause(Duration duration) {
  host_.present(screen_);
  host_.sleep(duration);
}

std::string Console::pollKey() {
  host_.present(screen_);
  const ReadResult read = host_.readKey(Duration::zero());
  mouse_.reset();
  switch (read.status) {
    case ReadStatus::Key:
      if (read.key.kind == Key::Kind::Mouse) mouse_ = read.key;
      return keyString(read.key);
    case ReadStatus::Timeout:
      return {};
    case ReadStatus::Closed:
      break;
  }
  endOfInput(*this, host_);
}

std::optional<Key> Console::takeMouse() {
  return std::exchange(mouse_, std::nullopt);
}

std::string Console::lineInput(std::string_view prompt, std::string_view typed) {
  print(prompt, false);
  const bool locateVisibility = screen_.cursor.visible;
  screen_.cursor.visible = true;

  // Where typing started and where each typed character went; a scroll
  // moves both up with the text area. A line wraps at most four times and
  // scrolls only once it reaches row 24, so none of it leaves the screen.
  Spot start{screen_.cursor.row, screen_.cursor.col};
  const bool startWaiting = waiting_;
  std::string line;
  std::vector<Spot> spots;
  const auto followScroll = [&] {
    if (start.row <= kScrollRows) --start.row;
    for (Spot& spot : spots) {
      if (spot.row <= kScrollRows) --spot.row;
    }
  };
  const auto eraseLast = [&] {
    const Spot spot = spots.back();
    spots.pop_back();
    line.pop_back();
    screen_.at(spot.row, spot.col) = Cell{kSpace, attribute()};
    if (spots.empty()) {
      screen_.cursor.row = start.row;
      screen_.cursor.col = start.col;
      waiting_ = startWaiting;
    } else {
      screen_.cursor.row = spot.row;
      screen_.cursor.col = spot.col;
      waiting_ = false;
    }
  };

  const auto type = [&](std::uint8_t ch) {
    const Placed placed = putGlyph(screen_, waiting_, attribute(), ch);
    if (placed.scrolled) followScroll();
    spots.push_back(placed.spot);
    line.push_back(static_cast<char>(ch));
  };
  for (unsigned char ch : typed) {
    if (ch >= kFirstPrintable && line.size() < kLineInputLimit) type(ch);
  }

  for (;;) {
    const Key key = waitForKey(*this, host_);
    if (key.kind == Key::Kind::Unmappable) {
      host_.beep();
      host_.announce(kRefusedCharacter);
      continue;
    }
    // Extended keys and the mouse do nothing in a line.
    if (key.kind == Key::Kind::Extended || key.kind == Key::Kind::Mouse) continue;
    switch (key.code) {
      case code::kEnter:
        screen_.cursor.visible = locateVisibility;
        console::newline(screen_, waiting_, attribute());
        return line;
      case code::kBackspace:
        if (!line.empty()) eraseLast();
        continue;
      case code::kEscape:
        while (!line.empty()) eraseLast();
        continue;
      case code::kCtrlC:
        writeStandardOutput(kBreak);
        finishReport(*this, host_, screen_.cursor, kExitBreak, kBreak);
      default:
        break;
    }
    if (key.code < kFirstPrintable) continue;
    if (line.size() >= kLineInputLimit) {
      host_.beep();
      host_.announce(kRefusedLineFull);
      continue;
    }
    type(key.code);
  }
}

void Console::announce(std::string_view text) {
  host_.announce(text);
}

void Console::endProgram() {
  screen_.cursor.visible = true;
  host_.present(screen_);
  throw ProgramEnd{kExitNormal};
}

void Console::fatalError(int number, std::string_view message) {
  // The report uses only output that cannot fail, so no error can arise
  // while it is shown and it never comes back here.
  std::string report(kLineEnd);
  report += message;
  report += kInModule;
  report += kModuleName;
  report += kAtAddress;
  report += reportAddress(number);
  report += kLineEnd;
  writeStandardOutput(report);
  finishReport(
      *this, host_, screen_.cursor, kExitFatal,
      std::string_view(report).substr(kLineEnd.size(), report.size() - 2 * kLineEnd.size()));
}

}  // namespace console
