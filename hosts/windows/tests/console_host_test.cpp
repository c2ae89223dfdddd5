// The Windows host on a real console: the cells a frame leaves, read back
// from the screen buffer; the cursor; the size notice and a resize; input
// records written into the console and read back as keys; Ctrl+C as a
// control event; the modes given back; and the same host on a pipe or a
// file, where it speaks bytes.
#include "hosts/windows/console_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/terminal_frames.hpp"
#include "console/vt_display.hpp"
#include "console_support.hpp"
#include "file_content.hpp"
#include "hosts/windows/console_input.hpp"

namespace {

using console::Cell;
using console::Key;
using console::ReadStatus;
using console::Screen;
using hosts::windows::ConsoleChoices;
using hosts::windows::ConsoleHost;
using hosts::windows::ConsoleWay;
using testing_support::keyRecord;
using testing_support::mouseRecord;
using testing_support::resizeRecord;
using testing_support::TestConsole;
using namespace std::chrono_literals;

// These tests are of the cells; wine's console draws no VT sequences.
const ConsoleChoices kCells{.style = {}, .way = ConsoleWay::Cells, .palette = {}, .mouse = false};
const ConsoleChoices kCellsWithMouse{
    .style = {}, .way = ConsoleWay::Cells, .palette = {}, .mouse = true};

constexpr SHORT kWideColumns = 100;
constexpr SHORT kTallRows = 30;
constexpr SHORT kSmallColumns = 60;
constexpr SHORT kSmallRows = 20;
constexpr wchar_t kStale = L'X';
constexpr WORD kStaleAttributes = 0x4E;  // yellow on red

CONSOLE_SCREEN_BUFFER_INFO bufferInfo(const TestConsole& c) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(c.output(), &info);
  return info;
}

std::wstring consoleTitle() {
  std::vector<wchar_t> title(1024);
  const DWORD length = GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
  return std::wstring(title.data(), length);
}

struct PlacedCell {
  int row;
  int col;
  Cell cell;
  wchar_t glyph;
};

TEST(ConsoleHostOutput, AFrameShowsGlyphsAndAttributesAtTheTopLeftAndBlanksTheRest) {
  TestConsole c(kWideColumns, kTallRows);
  c.fill(kStale, kStaleAttributes);
  const WORD blankAttributes = bufferInfo(c).wAttributes;
  const std::vector<PlacedCell> cases{
      {1, 1, {0x01, 0x1F}, L'\u263A'},    // ☺, white on blue
      {1, 2, {0x00, 0x07}, L' '},         // NUL shows as a blank
      {12, 40, {0xCD, 0x0D}, L'\u2550'},  // ═, light magenta
      {13, 41, {0xEE, 0x09}, L'\u03B5'},  // ε, light blue
      {24, 3, {0x7F, 0x78}, L'\u2302'},   // ⌂, dark gray on light gray
      {25, 80, {0xB0, 0x8F}, L'\u2591'},  // ░, the blink bit kept as it is
  };
  Screen s;
  for (const PlacedCell& p : cases) s.at(p.row, p.col) = p.cell;
  {
    ConsoleHost host(c.input(), c.output(), kCells);
    ASSERT_TRUE(host.screenOnConsole());
    host.present(s);
    for (const PlacedCell& p : cases) {
      const CHAR_INFO shown = c.cell(static_cast<SHORT>(p.col - 1), static_cast<SHORT>(p.row - 1));
      EXPECT_EQ(shown.Char.UnicodeChar, p.glyph) << p.row << "," << p.col;
      EXPECT_EQ(shown.Attributes, p.cell.attr) << p.row << "," << p.col;
    }
    const CHAR_INFO plain = c.cell(40, 5);
    EXPECT_EQ(plain.Char.UnicodeChar, L' ');
    EXPECT_EQ(plain.Attributes, 0x07);
    // Right of the screen and below it: blank, in the console's own colours.
    for (const COORD at : {COORD{80, 0}, COORD{99, 24}, COORD{0, 25}, COORD{99, 29}}) {
      const CHAR_INFO rest = c.cell(at.X, at.Y);
      EXPECT_EQ(rest.Char.UnicodeChar, L' ') << at.X << "," << at.Y;
      EXPECT_EQ(rest.Attributes, blankAttributes) << at.X << "," << at.Y;
    }
  }
  // The last screen stays after the host is gone.
  EXPECT_EQ(c.cell(0, 0).Char.UnicodeChar, L'\u263A');
}

TEST(ConsoleHostOutput, AChangedFrameWritesOneCallPerRunOfChangedCells) {
  TestConsole c(kWideColumns, kTallRows);
  ConsoleHost host(c.input(), c.output(), kCells);
  Screen s;
  host.present(s);
  const hosts::windows::OutputCounts before = host.outputCounts();

  // Row 5: two changes 17 cells apart, two runs. Row 7: two changes 7
  // cells apart, crossed in one run of 9 cells.
  for (int col : {10, 11, 12, 30}) s.at(5, col) = Cell{'#', 0x1F};
  s.at(7, 1) = Cell{'a', 0x0F};
  s.at(7, 9) = Cell{'b', 0x0F};
  host.present(s);
  EXPECT_EQ(host.outputCounts().calls - before.calls, 3);
  EXPECT_EQ(host.outputCounts().cells - before.cells, 3 + 1 + 9);
  EXPECT_EQ(c.text(9, 4, 3), L"###");
  EXPECT_EQ(c.cell(29, 4).Char.UnicodeChar, L'#');
  EXPECT_EQ(c.text(0, 6, 9), L"a       b");

  const hosts::windows::OutputCounts after = host.outputCounts();
  host.present(s);
  EXPECT_EQ(host.outputCounts().calls, after.calls);
}

TEST(ConsoleHostOutput, TheCursorIsShownWhereTheScreenHasItAndHiddenOtherwise) {
  TestConsole c(kWideColumns, kTallRows);
  ConsoleHost host(c.input(), c.output(), kCells);
  Screen s;
  s.cursor = {3, 7, true};
  host.present(s);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(c.output(), &cursor);
  EXPECT_TRUE(cursor.bVisible);
  EXPECT_EQ(bufferInfo(c).dwCursorPosition.X, 6);
  EXPECT_EQ(bufferInfo(c).dwCursorPosition.Y, 2);

  s.cursor.visible = false;
  host.present(s);
  GetConsoleCursorInfo(c.output(), &cursor);
  EXPECT_FALSE(cursor.bVisible);
}

TEST(ConsoleHostOutput, ASmallWindowShowsTheNoticeUntilAResizeMakesRoom) {
  TestConsole c(kSmallColumns, kSmallRows);
  c.fill(kStale, kStaleAttributes);
  ConsoleHost host(c.input(), c.output(), kCells);
  Screen s;
  s.at(1, 1) = Cell{'A', 0x0F};
  host.present(s);

  const std::vector<console::NoticeLine> lines =
      console::sizeNoticeLines({kSmallRows, kSmallColumns});
  ASSERT_FALSE(lines.empty());
  for (const console::NoticeLine& line : lines) {
    const std::wstring expected(line.text.begin(), line.text.end());
    EXPECT_EQ(c.text(static_cast<SHORT>(line.at.col - 1), static_cast<SHORT>(line.at.row - 1),
                     static_cast<SHORT>(expected.size())),
              expected);
  }
  EXPECT_EQ(c.cell(0, 0).Char.UnicodeChar, L' ');
  EXPECT_EQ(c.cell(kSmallColumns - 1, kSmallRows - 1).Char.UnicodeChar, L' ');

  c.resize(kWideColumns, kTallRows);
  c.write({resizeRecord(kWideColumns, kTallRows)});
  EXPECT_EQ(host.readKey(0ms).status, ReadStatus::Timeout);
  EXPECT_EQ(c.cell(0, 0).Char.UnicodeChar, L'A');
  EXPECT_EQ(c.cell(0, 0).Attributes, 0x0F);
}

// Makes the window `columns` x `rows` within its buffer, as dragging its
// edge does, and drops any record that the console sent for it: only the
// window's rectangle tells of the change (Windows 7, 8.1 and early 10 send
// nothing when the buffer keeps its size).
void resizeWindowOnly(const TestConsole& c, SHORT columns, SHORT rows) {
  const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  if (!SetConsoleWindowInfo(c.output(), TRUE, &window)) {
    throw std::runtime_error("cannot size the window");
  }
  FlushConsoleInputBuffer(c.input());
}

bool noticeShown(const TestConsole& c, console::TerminalSize size) {
  for (const console::NoticeLine& line : console::sizeNoticeLines(size)) {
    if (line.text.empty()) continue;
    const std::wstring expected(line.text.begin(), line.text.end());
    if (c.text(static_cast<SHORT>(line.at.col - 1), static_cast<SHORT>(line.at.row - 1),
               static_cast<SHORT>(expected.size())) != expected) {
      return false;
    }
  }
  return true;
}

TEST(ConsoleHostOutput, AWindowResizedWithinItsBufferIsNoticedWithoutARecord) {
  TestConsole c(kWideColumns, kTallRows);
  ConsoleHost host(c.input(), c.output(), kCells);
  Screen s;
  s.at(1, 1) = Cell{'A', 0x0F};
  host.present(s);
  ASSERT_EQ(c.cell(0, 0).Char.UnicodeChar, L'A');

  resizeWindowOnly(c, kSmallColumns, kSmallRows);
  EXPECT_EQ(host.readKey(0ms).status, ReadStatus::Timeout);
  EXPECT_TRUE(noticeShown(c, {kSmallRows, kSmallColumns}));
  EXPECT_EQ(host.size(), (console::TerminalSize{kSmallRows, kSmallColumns}));

  // And larger again: the screen comes back in place of the notice.
  resizeWindowOnly(c, kWideColumns, kTallRows);
  EXPECT_EQ(host.readKey(0ms).status, ReadStatus::Timeout);
  EXPECT_EQ(c.cell(0, 0).Char.UnicodeChar, L'A');
  EXPECT_EQ(host.size(), (console::TerminalSize{kTallRows, kWideColumns}));
}

// A long wait for a key looks at the window now and then, not only when a
// record comes: a window made smaller within its buffer sends none on
// Windows 7, 8.1 and early 10. Counted here by the looks the display is
// asked for during two seconds with no input at all.
TEST(ConsoleHostInput, ALongWaitForAKeyLooksAtTheWindowMeanwhile) {
  TestConsole c(kWideColumns, kTallRows);
  int looks = 0;
  hosts::windows::ConsoleInput input(c.input(), true, nullptr, console::Charset::Utf8,
                                     [&](bool) { ++looks; });
  EXPECT_EQ(input.readKey(2s).status, ReadStatus::Timeout);
  // Every 100 ms: about 20 looks; a wait that only wakes for input or its
  // end has 2 or 3.
  EXPECT_GE(looks, 5);
}

// A console window of 24 rows, as many open: the menu shows its rows 2-25
// (row 1 is blank, row 25 its credits), every other screen its rows 1-24;
// a click counts from the first row shown.
TEST(ConsoleHostOutput, AWindowOf24RowsShowsTheRowsOfTheScreenThatMatter) {
  constexpr SHORT kShortRows = 24;
  struct Case {
    const char* screen;
    bool lastRowShows;
    int firstRowShown;
  };
  const std::vector<Case> cases{{"the menu", true, 2}, {"a question screen", false, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.screen);
    TestConsole c(console::kColumns, kShortRows);
    ConsoleHost host(c.input(), c.output(), kCellsWithMouse);
    Screen s;
    for (int row = 2; row <= 24; ++row)
      s.at(row, 1) = Cell{static_cast<std::uint8_t>('A' + row), 0x07};
    if (k.lastRowShows) s.at(25, 1) = Cell{'Z', 0x0D};
    s.cursor = {24, 5, true};
    host.present(s);
    for (SHORT y = 0; y < kShortRows; ++y) {
      const int row = y + k.firstRowShown;
      const wchar_t expected = row == 25 ? L'Z' : row >= 2 ? static_cast<wchar_t>('A' + row) : L' ';
      EXPECT_EQ(c.cell(0, y).Char.UnicodeChar, expected) << "console row " << y;
    }
    EXPECT_EQ(bufferInfo(c).dwCursorPosition.Y, 24 - k.firstRowShown);
    c.write({mouseRecord(3, 10, FROM_LEFT_1ST_BUTTON_PRESSED), mouseRecord(3, 10, 0)});
    const console::ReadResult click = host.readKey(0ms);
    ASSERT_EQ(click.status, ReadStatus::Key);
    EXPECT_EQ(click.key, Key::mouseAt(console::mouse::kPress, 10 + k.firstRowShown, 4));
  }
}

// Below 24 rows the notice stands and a key typed meanwhile waits, unseen
// by the program, until the window shows the screen again.
TEST(ConsoleHostInput, AKeyTypedUnderTheNoticeWaitsUntilTheScreenShows) {
  TestConsole c(console::kColumns, 23);
  ConsoleHost host(c.input(), c.output(), kCells);
  host.present(Screen{});
  c.write({keyRecord('X', L'x')});
  EXPECT_EQ(host.readKey(200ms).status, ReadStatus::Timeout);
  c.resize(console::kColumns, 24);
  c.write({resizeRecord(console::kColumns, 24)});
  const console::ReadResult r = host.readKey(0ms);
  ASSERT_EQ(r.status, ReadStatus::Key);
  EXPECT_EQ(r.key, Key::character('x'));
}

struct RecordCase {
  const char* name;
  std::vector<INPUT_RECORD> records;
  std::vector<Key> keys;
};

// The keys the host has for the taking now, without waiting.
std::vector<Key> keysWaiting(ConsoleHost& host) {
  std::vector<Key> read;
  for (;;) {
    const console::ReadResult r = host.readKey(0ms);
    if (r.status != ReadStatus::Key) return read;
    read.push_back(r.key);
  }
}

TEST(ConsoleHostInput, KeyRecordsBecomeThePcKeys) {
  constexpr DWORD kLeftCtrl = LEFT_CTRL_PRESSED;
  constexpr DWORD kRightCtrl = RIGHT_CTRL_PRESSED;
  const std::vector<RecordCase> cases{
      {"up", {keyRecord(VK_UP, 0)}, {Key::up()}},
      {"down", {keyRecord(VK_DOWN, 0)}, {Key::down()}},
      {"home", {keyRecord(VK_HOME, 0)}, {Key::home()}},
      {"end", {keyRecord(VK_END, 0)}, {Key::end()}},
      {"escape", {keyRecord(VK_ESCAPE, 0x1B)}, {Key::escape()}},
      {"enter", {keyRecord(VK_RETURN, L'\r')}, {Key::enter()}},
      {"backspace", {keyRecord(VK_BACK, 0x08)}, {Key::backspace()}},
      {"ctrl+backspace is backspace",
       {keyRecord(VK_BACK, 0x7F, true, kLeftCtrl)},
       {Key::backspace()}},
      {"letter", {keyRecord('A', L'a')}, {Key::character('a')}},
      {"accented letter", {keyRecord(0, L'\u00E9')}, {Key::character(0x82)}},
      {"box drawing", {keyRecord(0, L'\u2550')}, {Key::character(0xCD)}},
      {"no CP437 code", {keyRecord(0, L'\u20AC')}, {Key::unmappable()}},
      {"glyph of a control code", {keyRecord(0, L'\u263A')}, {Key::unmappable()}},
      {"ctrl+c", {keyRecord('C', 0x03, true, kLeftCtrl)}, {Key::ctrlC()}},
      {"ctrl+c without a character", {keyRecord('C', 0, true, kRightCtrl)}, {Key::ctrlC()}},
      {"ctrl+letter", {keyRecord('A', 0x01, true, kLeftCtrl)}, {Key::character(0x01)}},
      {"release", {keyRecord(VK_UP, 0, false)}, {}},
      {"shift alone", {keyRecord(VK_SHIFT, 0)}, {}},
      {"repeated",
       {keyRecord('X', L'x', true, 0, 3)},
       {Key::character('x'), Key::character('x'), Key::character('x')}},
      {"beyond the basic plane", {keyRecord(0, 0xD83D), keyRecord(0, 0xDE00)}, {Key::unmappable()}},
      {"alt and the keypad",
       {keyRecord(VK_MENU, 0, true, LEFT_ALT_PRESSED),
        keyRecord(VK_NUMPAD1, 0, true, LEFT_ALT_PRESSED),
        keyRecord(VK_NUMPAD1, 0, false, LEFT_ALT_PRESSED), keyRecord(VK_MENU, L'\u2591', false)},
       {Key::character(0xB0)}},
      // Alt and 1, 7, 8 on the keypad with NumLock off: End, Home and Up
      // with Alt held, then the character of code 178 with Alt's release.
      {"alt and the keypad with NumLock off",
       {keyRecord(VK_MENU, 0, true, LEFT_ALT_PRESSED), keyRecord(VK_END, 0, true, LEFT_ALT_PRESSED),
        keyRecord(VK_END, 0, false, LEFT_ALT_PRESSED),
        keyRecord(VK_HOME, 0, true, LEFT_ALT_PRESSED),
        keyRecord(VK_HOME, 0, false, LEFT_ALT_PRESSED), keyRecord(VK_UP, 0, true, LEFT_ALT_PRESSED),
        keyRecord(VK_UP, 0, false, LEFT_ALT_PRESSED), keyRecord(VK_MENU, L'\u2593', false)},
       {Key::character(0xB2)}},
      {"alt and a separate cursor key",
       {keyRecord(VK_DOWN, 0, true, LEFT_ALT_PRESSED | ENHANCED_KEY)},
       {Key::down()}},
      {"in order",
       {keyRecord('H', L'h'), keyRecord(VK_DOWN, 0), keyRecord('I', L'i')},
       {Key::character('h'), Key::down(), Key::character('i')}},
  };
  TestConsole c(kWideColumns, kTallRows);
  ConsoleHost host(c.input(), c.output(), kCells);
  ASSERT_TRUE(host.keysFromConsole());
  for (const RecordCase& k : cases) {
    c.write(k.records);
    EXPECT_EQ(keysWaiting(host), k.keys) << k.name;
  }
}

// Mouse records as the console sends them with ENABLE_MOUSE_INPUT and
// Quick Edit off, in a window scrolled down its buffer: each press of the
// left button and each turn of the wheel at the screen's row and column.
TEST(ConsoleHostInput, MouseRecordsBecomeMouseKeysAtTheScreensRowAndColumn) {
  constexpr SHORT kTop = 7;  // the window's first row in the buffer
  constexpr DWORD kLeft = FROM_LEFT_1ST_BUTTON_PRESSED;
  constexpr DWORD kWheelForward = 120u << 16;
  constexpr DWORD kWheelBack = static_cast<DWORD>(static_cast<WORD>(-120)) << 16;
  using console::mouse::kPress;
  using console::mouse::kWheelDown;
  using console::mouse::kWheelUp;
  const std::vector<RecordCase> cases{
      {"a click",
       {mouseRecord(9, kTop + 13, kLeft), mouseRecord(9, kTop + 13, 0)},
       {Key::mouseAt(kPress, 14, 10)}},
      {"a double click: two presses",
       {mouseRecord(9, kTop + 13, kLeft), mouseRecord(9, kTop + 13, 0),
        mouseRecord(9, kTop + 13, kLeft, DOUBLE_CLICK), mouseRecord(9, kTop + 13, 0)},
       {Key::mouseAt(kPress, 14, 10), Key::mouseAt(kPress, 14, 10)}},
      {"a drag: the press only",
       {mouseRecord(2, kTop, kLeft), mouseRecord(3, kTop + 1, kLeft, MOUSE_MOVED),
        mouseRecord(4, kTop + 2, 0)},
       {Key::mouseAt(kPress, 1, 3)}},
      {"a move without a button", {mouseRecord(5, kTop + 5, 0, MOUSE_MOVED)}, {}},
      {"the right button",
       {mouseRecord(5, kTop + 5, RIGHTMOST_BUTTON_PRESSED), mouseRecord(5, kTop + 5, 0)},
       {}},
      {"the wheel away",
       {mouseRecord(20, kTop + 15, kWheelForward, MOUSE_WHEELED)},
       {Key::mouseAt(kWheelUp, 16, 21)}},
      {"the wheel back",
       {mouseRecord(20, kTop + 15, kWheelBack, MOUSE_WHEELED)},
       {Key::mouseAt(kWheelDown, 16, 21)}},
  };
  TestConsole c(kWideColumns, kTallRows + kTop);
  const SMALL_RECT window{0, kTop, kWideColumns - 1, kTallRows + kTop - 1};
  ASSERT_TRUE(SetConsoleWindowInfo(c.output(), TRUE, &window));
  DWORD found = 0;
  ASSERT_TRUE(GetConsoleMode(c.input(), &found));
  ASSERT_TRUE(SetConsoleMode(c.input(), (found & ~ENABLE_MOUSE_INPUT) | ENABLE_EXTENDED_FLAGS));
  ASSERT_TRUE(GetConsoleMode(c.input(), &found));
  {
    ConsoleHost host(c.input(), c.output(), kCellsWithMouse);
    ASSERT_EQ(host.origin().Y, kTop);
    DWORD mode = 0;
    GetConsoleMode(c.input(), &mode);
    EXPECT_NE(mode & ENABLE_MOUSE_INPUT, 0u);
    for (const RecordCase& k : cases) {
      c.write(k.records);
      EXPECT_EQ(keysWaiting(host), k.keys) << k.name;
    }
  }
  // The console's own selection has its clicks back.
  DWORD after = 0;
  GetConsoleMode(c.input(), &after);
  EXPECT_EQ(after, found);
}

// --no-mouse: the console keeps clicks for its own selection.
TEST(ConsoleHostInput, WithoutTheMouseTheConsoleSendsNoMouseRecords) {
  TestConsole c(kWideColumns, kTallRows);
  ConsoleHost host(c.input(), c.output(), kCells);
  DWORD mode = 0;
  GetConsoleMode(c.input(), &mode);
  EXPECT_EQ(mode & ENABLE_MOUSE_INPUT, 0u);
}

TEST(ConsoleHostInput, CtrlCAsAControlEventIsTheCtrlCKey) {
  TestConsole c(kWideColumns, kTallRows);
  ConsoleHost host(c.input(), c.output(), kCells);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  const console::ReadResult r = host.readKey(2s);
  EXPECT_EQ(r.status, ReadStatus::Key);
  EXPECT_EQ(r.key, Key::ctrlC());
}

TEST(ConsoleHostSession, TheConsoleIsGivenBackAsItWasFound) {
  TestConsole c(kWideColumns, kTallRows);
  // Quick Edit on, as Windows 10 and 11 have it by default: off while the
  // program runs, on again after.
  DWORD userMode = 0;
  ASSERT_TRUE(GetConsoleMode(c.input(), &userMode));
  ASSERT_TRUE(SetConsoleMode(c.input(), userMode | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS));
  DWORD inputMode = 0;
  ASSERT_TRUE(GetConsoleMode(c.input(), &inputMode));
  ASSERT_NE(inputMode & ENABLE_QUICK_EDIT_MODE, 0u);
  const std::wstring userTitle = L"C:\\Users\\ab - the user's own title";
  ASSERT_TRUE(SetConsoleTitleW(userTitle.c_str()));
  DWORD outputMode = 0;
  ASSERT_TRUE(GetConsoleMode(c.output(), &outputMode));
  const UINT inputCodePage = GetConsoleCP();
  const UINT outputCodePage = GetConsoleOutputCP();
  CONSOLE_CURSOR_INFO cursor{};
  ASSERT_TRUE(GetConsoleCursorInfo(c.output(), &cursor));
  {
    ConsoleHost host(c.input(), c.output(), kCells);
    DWORD session = 0;
    GetConsoleMode(c.input(), &session);
    EXPECT_EQ(session & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                         ENABLE_QUICK_EDIT_MODE),
              0u);
    EXPECT_NE(session & ENABLE_WINDOW_INPUT, 0u);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    EXPECT_EQ(consoleTitle(), L"ZEPHRiON App Generator");
    Screen s;
    s.cursor = {5, 9, false};
    host.present(s);
  }
  DWORD mode = 0;
  GetConsoleMode(c.input(), &mode);
  EXPECT_EQ(mode, inputMode);
  GetConsoleMode(c.output(), &mode);
  EXPECT_EQ(mode, outputMode);
  EXPECT_EQ(GetConsoleCP(), inputCodePage);
  EXPECT_EQ(GetConsoleOutputCP(), outputCodePage);
  CONSOLE_CURSOR_INFO after{};
  GetConsoleCursorInfo(c.output(), &after);
  EXPECT_EQ(after.bVisible, cursor.bVisible);
  EXPECT_EQ(after.dwSize, cursor.dwSize);
  // The shell goes on where the last screen's cursor stood.
  EXPECT_EQ(bufferInfo(c).dwCursorPosition.X, 8);
  EXPECT_EQ(bufferInfo(c).dwCursorPosition.Y, 4);
  EXPECT_EQ(consoleTitle(), userTitle);
  SetConsoleMode(c.input(), userMode | ENABLE_EXTENDED_FLAGS);
}

TEST(ConsoleHostRedirected, KeysFromAPipeAreDecodedFromBytesUntilItCloses) {
  TestConsole c(kWideColumns, kTallRows);
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const std::string bytes = "\x1b[Ax\xe2\x95\x90\r";  // Up, x, ═ in UTF-8, Enter
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  {
    ConsoleHost host(readEnd, c.output(), kCells);
    EXPECT_FALSE(host.keysFromConsole());
    std::vector<Key> read;
    for (int i = 0; i < 4; ++i) read.push_back(host.readKey(1s).key);
    EXPECT_EQ(read, (std::vector<Key>{Key::up(), Key::character('x'), Key::character(0xCD),
                                      Key::enter()}));
    EXPECT_EQ(host.readKey(20ms).status, ReadStatus::Timeout);
    CloseHandle(writeEnd);
    EXPECT_EQ(host.readKey(1s).status, ReadStatus::Closed);
  }
  CloseHandle(readEnd);
}

std::wstring temporaryPath(const wchar_t* name) {
  wchar_t directory[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, directory);
  return std::wstring(directory) + name;
}

TEST(ConsoleHostRedirected, TheScreenGoesToAFileAsTheSameBytesAsOnATerminal) {
  TestConsole c(kWideColumns, kTallRows);
  const std::wstring path = temporaryPath(L"appgen-windows-screen.txt");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Screen first;
  first.at(1, 1) = Cell{0x01, 0x1F};
  Screen second = first;
  second.at(12, 20) = Cell{'Z', 0x0F};
  second.cursor = {12, 21, false};
  {
    ConsoleHost host(c.input(), file);
    EXPECT_FALSE(host.screenOnConsole());
    EXPECT_EQ(host.size(), console::kScreenSize);
    host.present(first);
    host.present(second);
  }
  CloseHandle(file);
  // A file is taken as a terminal of exactly 80x25, as on POSIX.
  console::TerminalStyle style;
  style.fillsTerminal = true;
  console::TerminalState terminal;
  std::string expected = console::sessionStart();
  expected += console::kBeginSynchronized;
  expected += console::fullRepaint(first, terminal, style);
  expected += console::kEndSynchronized;
  expected += console::render(&first, second, terminal, style);
  // Nothing but blanks from the cursor on: they are erased in the
  // terminal's own colours when the terminal is handed back.
  expected +=
      console::restoreSequence(console::positionOf(second.cursor), console::BelowCursor::Erased);
  EXPECT_EQ(testing_support::fileContent(path.c_str()), expected);
  DeleteFileW(path.c_str());
}

// Paced to a caller's line: a screen presented while the one before is
// still on the line waits, keys are read meanwhile, and only the newest of
// the screens that waited goes out, once the line has had the time.
TEST(ConsoleHostRedirected, AtAKnownRateOnlyTheNewestWaitingScreenGoesOut) {
  TestConsole c(kWideColumns, kTallRows);
  const std::wstring path = temporaryPath(L"appgen-windows-paced.txt");
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE keys = nullptr;
  HANDLE typing = nullptr;
  ASSERT_TRUE(CreatePipe(&keys, &typing, nullptr, 0));
  // About 2,000 bytes: 0.2 s at 96,000 bits a second.
  Screen full;
  for (int r = 1; r <= console::kRows; ++r) {
    for (int col = 1; col <= console::kColumns; ++col) full.at(r, col) = Cell{'.', 0x07};
  }
  Screen skipped = full;
  skipped.at(12, 20) = Cell{'#', 0x07};
  Screen newest = full;
  newest.at(12, 20) = Cell{'%', 0x07};
  {
    ConsoleHost host(keys, file);
    host.paceTo(96000);
    host.present(full);
    const std::string first = testing_support::fileContent(path.c_str());
    ASSERT_NE(first.find("....."), std::string::npos);
    host.present(skipped);
    host.present(newest);
    EXPECT_EQ(testing_support::fileContent(path.c_str()), first) << "a screen did not wait";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(typing, "x", 1, &written, nullptr));
    const console::ReadResult typed = host.readKey(5s);
    EXPECT_EQ(typed.key, Key::character('x'));
    EXPECT_EQ(host.readKey(2s).status, ReadStatus::Timeout);
    const std::string sent = testing_support::fileContent(path.c_str());
    EXPECT_EQ(sent.find('#'), std::string::npos) << "a screen in between went out";
    EXPECT_NE(sent.find('%', first.size()), std::string::npos) << "the newest screen is missing";
  }
  CloseHandle(typing);
  CloseHandle(keys);
  CloseHandle(file);
  DeleteFileW(path.c_str());
}

// As on POSIX: the screen that cannot be written ends the program at once,
// with the cause on standard error and status 1.
TEST(ConsoleHostRedirected, AScreenThatCannotBeWrittenEndsTheProgramWithItsCause) {
  TestConsole c(kWideColumns, kTallRows);
  struct Case {
    const char* name;
    bool pipe;  // else no output at all
    std::string cause;
  };
  const std::vector<Case> cases{
      {"a pipe whose reader is gone", true, "Broken pipe"},
      {"no output", false, "Bad file descriptor"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HANDLE output = nullptr;
    if (k.pipe) {
      HANDLE readEnd = nullptr;
      ASSERT_TRUE(CreatePipe(&readEnd, &output, nullptr, 0));
      CloseHandle(readEnd);
    }
    std::optional<int> status;
    testing::internal::CaptureStderr();
    {
      ConsoleHost host(c.input(), output);
      try {
        host.present(Screen{});
      } catch (const console::ProgramEnd& end) {
        status = end.status;
      }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(console::kScreenWriteFailed) + k.cause + "\n");
    EXPECT_EQ(status, std::optional{console::kExitFatal});
    if (output != nullptr) CloseHandle(output);
  }
}

}  // namespace
