// The Windows host over a console in memory (fake_console.hpp): what the
// session sets while the program runs (the CGA palette as the core has it,
// the code pages, the input mode, a TrueType font, the cursor) and that
// every way out gives all of it back. Wine's console keeps no colour table
// and no font, so only here is their restore seen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "fake_console.hpp"
#include "hosts/windows/console_host.hpp"
#include "hosts/windows/emergency.hpp"

namespace {

using console::Cell;
using console::Screen;
using hosts::windows::ConsoleChoices;
using hosts::windows::ConsoleHost;
using hosts::windows::ConsoleWay;
using testing_support::ConsoleSettings;
using testing_support::FakeConsole;

constexpr UINT kCp437 = 437;
constexpr DWORD kVirtualTerminalOutput = 0x0004 | 0x0008;
const ConsoleChoices kCells{.style = {}, .way = ConsoleWay::Cells, .palette = {}, .mouse = false};
const ConsoleChoices kVt{.style = {}, .way = ConsoleWay::Vt, .palette = {}, .mouse = false};
constexpr DWORD kTrueType = TMPF_TRUETYPE;

// A screen with a character and the cursor shown at row 5, column 9.
Screen shownScreen() {
  Screen s;
  s.at(1, 1) = Cell{0xDB, 0x4E};
  s.cursor = {5, 9, true};
  return s;
}

// Where the console's cursor stands for the screen's row 5, column 9.
COORD cursorCellOf(const ConsoleSettings& found) {
  return {static_cast<SHORT>(found.window.Left + 8), static_cast<SHORT>(found.window.Top + 4)};
}

TEST(ConsoleSession, DrawnInCellsTheConsoleHasThePcsColoursCodePageAndModes) {
  FakeConsole fake;
  const ConsoleSettings found = fake.settings;
  ConsoleHost host(fake.input(), fake.output(), kCells, fake);
  ASSERT_FALSE(host.vtOnConsole());
  Screen s;
  s.cursor.visible = false;
  host.present(s);
  const ConsoleSettings& now = fake.settings;

  // The console numbers its colours as the PC does: entry i is CGA colour i.
  for (std::size_t i = 0; i < console::kCgaPalette.size(); ++i) {
    SCOPED_TRACE("colour " + std::to_string(i));
    const console::Rgb& cga = console::kCgaPalette[i];
    EXPECT_EQ(GetRValue(now.colours[i]), cga.red);
    EXPECT_EQ(GetGValue(now.colours[i]), cga.green);
    EXPECT_EQ(GetBValue(now.colours[i]), cga.blue);
  }
  EXPECT_EQ(now.inputCodePage, kCp437);
  EXPECT_EQ(now.outputCodePage, kCp437);
  EXPECT_EQ(now.inputMode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                             ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE),
            0u);
  EXPECT_NE(now.inputMode & ENABLE_WINDOW_INPUT, 0u);
  EXPECT_FALSE(now.cursor.bVisible);
  EXPECT_EQ(now.cursor.dwSize, found.cursor.dwSize);
  // A raster font gives way to a TrueType one of its height.
  EXPECT_NE(now.font.FontFamily & kTrueType, 0u);
  EXPECT_EQ(std::wstring(now.font.FaceName), L"Consolas");
  EXPECT_EQ(now.font.dwFontSize.Y, found.font.dwFontSize.Y);
  EXPECT_EQ(now.title, L"ZEPHRiON App Generator");
  // Setting the colours leaves the window where the user had it.
  EXPECT_EQ(now.window.Left, found.window.Left);
  EXPECT_EQ(now.window.Top, found.window.Top);
  EXPECT_EQ(now.window.Right, found.window.Right);
  EXPECT_EQ(now.window.Bottom, found.window.Bottom);
  // The screen stands at the window's top-left.
  EXPECT_EQ(fake.cell(found.window.Left, found.window.Top).Char.UnicodeChar, L' ');
}

// What the console looks like after a way out: as found, but for the cursor,
// which the shell gets where the last screen had it.
void expectGivenBack(const ConsoleSettings& found, const ConsoleSettings& now) {
  ConsoleSettings expected = found;
  expected.cursorAt = cursorCellOf(found);
  EXPECT_EQ(now.colours, expected.colours) << "the colour table";
  EXPECT_EQ(now.inputMode, expected.inputMode) << "the input mode";
  EXPECT_EQ(now.outputMode, expected.outputMode) << "the output mode";
  EXPECT_EQ(now.inputCodePage, expected.inputCodePage);
  EXPECT_EQ(now.outputCodePage, expected.outputCodePage);
  EXPECT_EQ(now.cursor.bVisible, expected.cursor.bVisible);
  EXPECT_EQ(std::wstring(now.font.FaceName), std::wstring(expected.font.FaceName));
  EXPECT_EQ(now.attributes, expected.attributes);
  EXPECT_EQ(now.title, expected.title);
  EXPECT_TRUE(now == expected) << "something else of the console is not as it was";
}

// Without colour (--palette=mono, NO_COLOR) the console keeps the user's
// colour table, and each cell is drawn in its grays by its look.
TEST(ConsoleSession, WithoutColourTheUsersColourTableStaysAndCellsAreGrays) {
  struct Case {
    const char* look;
    Cell cell;
    wchar_t glyph;
    WORD attributes;
  };
  const std::vector<Case> cases{
      {"light gray: normal", {'a', 0x07}, L'a', 0x07},
      {"magenta: normal", {'a', 0x05}, L'a', 0x07},
      {"white: bold", {'a', 0x0F}, L'a', 0x0F},
      {"light magenta (the sweep): bold", {0xCD, 0x0D}, L'\u2550', 0x0F},
      {"dark gray (the questions): dim", {'a', 0x08}, L'a', 0x08},
      {"light gray on blue: reversed", {'a', 0x17}, L'a', 0x70},
      {"white on blue (the highlight): reversed and bold", {'a', 0x1F}, L'a', 0xF0},
      {"blinking white: bold, the console cannot blink", {'a', 0x8F}, L'a', 0x0F},
      {"blue on blue: a reversed blank", {0xDB, 0x11}, L' ', 0x70},
      {"black on black: a blank", {0xDB, 0x00}, L' ', 0x07},
  };
  FakeConsole fake;
  const ConsoleSettings found = fake.settings;
  const ConsoleChoices mono{
      .style = {}, .way = ConsoleWay::Cells, .palette = console::Palette::Mono, .mouse = false};
  {
    ConsoleHost host(fake.input(), fake.output(), mono, fake);
    Screen s;
    for (std::size_t i = 0; i < cases.size(); ++i) s.at(1, static_cast<int>(i) + 1) = cases[i].cell;
    host.present(s);
    EXPECT_TRUE(fake.settings.colours == found.colours) << "the colour table was changed";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].look);
      const CHAR_INFO& shown = fake.cell(found.window.Left + static_cast<int>(i), found.window.Top);
      EXPECT_EQ(shown.Char.UnicodeChar, cases[i].glyph);
      EXPECT_EQ(shown.Attributes, cases[i].attributes);
    }
  }
  EXPECT_TRUE(fake.settings.colours == found.colours) << "the colour table was changed";
}

TEST(ConsoleSession, EveryWayOutGivesTheConsoleBackAsItWasFound) {
  struct Way {
    const char* name;
    // Runs the program's part with `host` in place and ends it that way;
    // `fake` is read before the host goes when the way out does not wait
    // for it.
    std::function<void(ConsoleHost& host)> end;
    bool beforeTheHostGoes;
  };
  const std::vector<Way> ways{
      {"the normal end", [](ConsoleHost&) {}, false},
      {"an ending that unwinds (an error report, Break, the end of input)",
       [](ConsoleHost&) { throw console::ProgramEnd{console::kExitFatal}; }, false},
      // The console's close, Ctrl+C as a signal, a crash and
      // std::terminate all give the console back through this while the
      // host still stands (logoff and shutdown never reach a program that
      // loads user32).
      {"an emergency way out", [](ConsoleHost&) { hosts::windows::emergency::restoreTerminal(); },
       true},
  };
  for (const ConsoleChoices& drawn : {kCells, kVt}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (drawn.way == ConsoleWay::Vt ? ", VT" : ", cells"));
      FakeConsole fake;
      const ConsoleSettings found = fake.settings;
      ConsoleSettings atTheWayOut;
      try {
        ConsoleHost host(fake.input(), fake.output(), drawn, fake);
        host.present(shownScreen());
        ASSERT_FALSE(fake.settings.inputMode == found.inputMode) << "the session never began";
        way.end(host);
        atTheWayOut = fake.settings;
      } catch (const console::ProgramEnd&) {
      }
      const ConsoleSettings& now = way.beforeTheHostGoes ? atTheWayOut : fake.settings;
      if (drawn.way == ConsoleWay::Vt) {
        // The cursor is put back by the restore sequence, in the text.
        ConsoleSettings cells = now;
        cells.cursorAt = cursorCellOf(found);
        expectGivenBack(found, cells);
        EXPECT_NE(fake.written.find(L"\x1b[?25h"), std::wstring::npos) << "no cursor shown";
      } else {
        expectGivenBack(found, now);
      }
    }
  }
}

TEST(ConsoleSession, TheVtWayLeavesTheColourTableAloneAndInterpretsSequences) {
  FakeConsole fake;
  const ConsoleSettings found = fake.settings;
  {
    ConsoleHost host(fake.input(), fake.output(), kVt, fake);
    ASSERT_TRUE(host.vtOnConsole());
    host.present(shownScreen());
    EXPECT_EQ(fake.settings.colours, found.colours);
    EXPECT_EQ(fake.settings.outputMode & kVirtualTerminalOutput, kVirtualTerminalOutput);
    EXPECT_EQ(fake.settings.inputMode & (ENABLE_LINE_INPUT | ENABLE_QUICK_EDIT_MODE), 0u);
    // The screen went out as text, not as cells: the cells are untouched.
    EXPECT_FALSE(fake.written.empty());
    EXPECT_EQ(fake.cell(found.window.Left, found.window.Top).Char.UnicodeChar, L'\0');
  }
  EXPECT_EQ(fake.settings.colours, found.colours);
  EXPECT_EQ(fake.settings.outputMode, found.outputMode);
}

// Paced to a line, as a file or a pipe is: a screen presented while the
// one before is on the line waits, and only the newest goes out after.
TEST(ConsoleSession, TheVtWayAtAKnownRateSendsOnlyTheNewestWaitingScreen) {
  FakeConsole fake;
  Screen full;
  for (int r = 1; r <= console::kRows; ++r) {
    for (int col = 1; col <= console::kColumns; ++col) full.at(r, col) = Cell{'.', 0x07};
  }
  Screen skipped = full;
  skipped.at(12, 20) = Cell{'#', 0x07};
  Screen newest = full;
  newest.at(12, 20) = Cell{'%', 0x07};
  ConsoleHost host(fake.input(), fake.output(), kVt, fake);
  ASSERT_TRUE(host.vtOnConsole());
  host.paceTo(96000);  // about 0.2 s for the first screen's 2,000 bytes
  host.present(full);
  const std::wstring first = fake.written;
  host.present(skipped);
  host.present(newest);
  EXPECT_EQ(fake.written, first) << "a screen did not wait";
  host.sleep(std::chrono::seconds(1));
  EXPECT_EQ(fake.written.find(L'#'), std::wstring::npos) << "a screen in between went out";
  EXPECT_NE(fake.written.find(L'%', first.size()), std::wstring::npos)
      << "the newest screen is missing";
}

TEST(ConsoleSession, TheWayIsVtOnlyWhereTheConsoleTakesSequencesAndShows24BitColour) {
  struct Case {
    const char* name;
    bool takesVirtualTerminal;
    bool showsDirectColour;
    std::optional<ConsoleWay> forced;
    bool vt;
  };
  const std::vector<Case> cases{
      {"Windows 10 1703 and later, Windows Terminal", true, true, std::nullopt, true},
      {"Windows 10 before 1703: sequences but 256 colours at most", true, false, std::nullopt,
       false},
      {"Windows 7 and 8.1", false, false, std::nullopt, false},
      {"cells forced", true, true, ConsoleWay::Cells, false},
      {"VT forced where 24-bit colour is not known", true, false, ConsoleWay::Vt, true},
      {"VT forced on a console without sequences", false, false, ConsoleWay::Vt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole fake;
    fake.takesVirtualTerminal = c.takesVirtualTerminal;
    fake.showsDirectColour = c.showsDirectColour;
    const ConsoleSettings found = fake.settings;
    ConsoleChoices choices;
    choices.way = c.forced;
    ConsoleHost host(fake.input(), fake.output(), choices, fake);
    EXPECT_EQ(host.vtOnConsole(), c.vt);
    // The palette changes only where the console is drawn in cells.
    EXPECT_EQ(fake.settings.colours == found.colours, c.vt);
  }
}

// In the VT way the window's size is the terminal's: a window too small
// shows the notice, and once it is large enough again the screen comes back
// at the next look at input.
TEST(ConsoleSession, TheVtWayShowsTheNoticeInASmallWindowAndTheScreenWhenItGrows) {
  FakeConsole fake;
  fake.settings.window = {0, 0, 59, 19};
  ConsoleHost host(fake.input(), fake.output(), kVt, fake);
  Screen s;
  s.at(1, 1) = Cell{0x01, 0x1F};  // the smiley, U+263A, in no escape sequence
  host.present(s);
  EXPECT_EQ(host.size(), (console::TerminalSize{20, 60}));
  const std::vector<console::NoticeLine> notice = console::sizeNoticeLines({20, 60});
  ASSERT_FALSE(notice.empty());
  const std::wstring firstLine(notice.front().text.begin(), notice.front().text.end());
  EXPECT_NE(fake.written.find(firstLine), std::wstring::npos) << "no notice";
  EXPECT_EQ(fake.written.find(L'\u263A'), std::wstring::npos) << "the screen under the notice";

  fake.settings.window = {0, 0, 99, 29};
  fake.written.clear();
  host.readKey(std::chrono::milliseconds(0));
  EXPECT_EQ(host.size(), (console::TerminalSize{30, 100}));
  EXPECT_NE(fake.written.find(L'\u263A'), std::wstring::npos) << "the screen did not come back";
}

}  // namespace
