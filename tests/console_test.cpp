#include "console/console.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_host.hpp"

namespace {

using console::Cell;
using console::Console;
using console::Cursor;
using console::Key;
using console::ProgramEnd;
using console::Screen;
using testing_support::Idle;
using testing_support::ScriptedHost;
using testing_support::Step;
using namespace std::chrono_literals;

// Also keeps the cursor of every presented screen, so that tests can see
// the cursor while a line is being typed.
class RecordingHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void present(const Screen& screen) override {
    cursors.push_back(screen.cursor);
    ScriptedHost::present(screen);
  }
  std::vector<Cursor> cursors;
};

std::string rowText(const Screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= console::kColumns; ++col) {
    text.push_back(static_cast<char>(screen.at(row, col).ch));
  }
  return text;
}

// `text` padded with spaces to a full row.
std::string fullRow(std::string text) {
  text.resize(console::kColumns, ' ');
  return text;
}

// Runs `action`, which must end the program, and returns the exit status.
std::optional<int> statusOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

// Marks column 1 of every row with a letter: row 1 'A', row 25 'Y'.
void markRows(Console& con) {
  for (int row = 1; row <= console::kRows; ++row) {
    con.storeTextBuffer(static_cast<std::size_t>((row - 1) * console::kColumns * 2),
                        static_cast<std::uint8_t>('A' + row - 1));
  }
}

TEST(Console, StartsBlankWithHiddenCursorInLightGray) {
  ScriptedHost host;
  Console con(host);
  for (const Cell& cell : con.screen().cells) EXPECT_EQ(cell, (Cell{' ', 0x07}));
  EXPECT_EQ(con.screen().cursor, (Cursor{1, 1, false}));
  EXPECT_EQ(con.foreground(), 7);
  EXPECT_EQ(con.background(), 0);
  EXPECT_FALSE(con.cursorWaiting());
}

TEST(Console, AttributeOfColours) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  const std::vector<Case> cases{
      {15, 9, 0x1F},                                 // background 9 is taken mod 8
      {7, 0, 0x07},   {0, 7, 0x70},  {16, 0, 0x80},  // 16 and up blink
      {31, 15, 0xFF}, {20, 3, 0xB4}, {8, 8, 0x08},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    Console con(host);
    con.setColor(c.fg, c.bg);
    EXPECT_EQ(con.attribute(), c.attr) << c.fg << "," << c.bg;
    con.print("x", false);
    EXPECT_EQ(con.screen().at(1, 1), (Cell{'x', c.attr})) << c.fg << "," << c.bg;
  }
}

TEST(Console, SetColorWithForegroundOnlyKeepsBackground) {
  ScriptedHost host;
  Console con(host);
  con.setColor(1, 5);
  con.setColor(14);
  EXPECT_EQ(con.foreground(), 14);
  EXPECT_EQ(con.background(), 5);
  EXPECT_EQ(con.attribute(), 0x5E);
}

TEST(Console, ClearScreenUsesCurrentAttributeAndHomesCursor) {
  ScriptedHost host;
  Console con(host);
  con.locate(10, 80, 1);
  con.print("x", false);
  ASSERT_TRUE(con.cursorWaiting());
  con.setColor(15, 1);
  con.clearScreen();
  for (const Cell& cell : con.screen().cells) EXPECT_EQ(cell, (Cell{' ', 0x1F}));
  EXPECT_EQ(con.screen().cursor, (Cursor{1, 1, true}));
  EXPECT_FALSE(con.cursorWaiting());
}

TEST(Console, PrintWrapsAndWaitsPastTheEndOfTheRow) {
  struct Case {
    const char* name;
    int row, col;
    std::size_t length;
    bool newline;
    Cursor cursor;
    bool waiting;
  };
  const std::vector<Case> cases{
      {"79 characters stop at column 80", 1, 1, 79, false, {1, 80, false}, false},
      {"80 characters wait at column 80", 1, 1, 80, false, {1, 80, false}, true},
      {"the 81st character starts the next row", 1, 1, 81, false, {2, 2, false}, false},
      {"80 characters and a newline move down one row", 1, 1, 80, true, {2, 1, false}, false},
      {"79 characters and a newline", 1, 1, 79, true, {2, 1, false}, false},
      {"a short text from column 75 fills the row", 3, 75, 6, false, {3, 80, false}, true},
      {"two full rows", 5, 1, 160, false, {6, 80, false}, true},
      {"an empty text with a newline", 7, 30, 0, true, {8, 1, false}, false},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    Console con(host);
    con.locate(c.row, c.col);
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    con.print(text, c.newline);
    EXPECT_EQ(con.screen().cursor, c.cursor) << c.name;
    EXPECT_EQ(con.cursorWaiting(), c.waiting) << c.name;
    if (c.length > 0) {
      // The last character sits just left of the cursor, or under a waiting one.
      const Cell last{static_cast<std::uint8_t>(text.back()), 0x07};
      int row = c.row + static_cast<int>((c.col - 1 + c.length - 1) / 80);
      int col = static_cast<int>((c.col - 1 + c.length - 1) % 80) + 1;
      EXPECT_EQ(con.screen().at(row, col), last) << c.name;
    }
  }
}

TEST(Console, PrintStoresEveryByteAsAGlyph) {
  ScriptedHost host;
  Console con(host);
  con.print(std::string("\r\n\a\x1b\0\xDB", 6), false);
  EXPECT_EQ(rowText(con.screen(), 1), fullRow(std::string("\r\n\a\x1b\0\xDB", 6)));
  EXPECT_EQ(con.screen().cursor, (Cursor{1, 7, false}));
  EXPECT_EQ(host.beeps(), 0);
}

TEST(Console, NewlineScrollsTheTextAreaFromRows24And25) {
  struct Case {
    const char* name;
    int row;
    std::string text;
    int cursorRow;
    bool scrolls;
  };
  const std::vector<Case> cases{
      {"row 1 moves down", 1, "", 2, false},
      {"row 23 moves down", 23, "", 24, false},
      {"row 24 scrolls", 24, "", 24, true},
      {"row 25 scrolls rows 1-24 and lands on row 24", 25, "", 24, true},
      {"a full row 24 scrolls once", 24, std::string(80, 'z'), 24, true},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    Console con(host);
    markRows(con);
    con.setColor(15, 1);
    con.locate(c.row, 1);
    con.print(c.text, true);
    EXPECT_EQ(con.screen().cursor, (Cursor{c.cursorRow, 1, false})) << c.name;
    EXPECT_EQ(con.screen().at(1, 1).ch, c.scrolls ? 'B' : 'A') << c.name;
    EXPECT_EQ(con.screen().at(25, 1).ch, 'Y') << c.name;
    if (c.scrolls) {
      for (int col = 1; col <= console::kColumns; ++col) {
        EXPECT_EQ(con.screen().at(24, col), (Cell{' ', 0x1F})) << c.name << " col " << col;
      }
      if (!c.text.empty()) {
        EXPECT_EQ(rowText(con.screen(), 23), c.text) << c.name;
        EXPECT_EQ(con.screen().at(22, 1).ch, 'W') << c.name;
      } else {
        EXPECT_EQ(con.screen().at(23, 1).ch, 'X') << c.name;
      }
    }
  }
}

TEST(Console, WrapOnRow25ScrollsAndContinuesOnRow24) {
  ScriptedHost host;
  Console con(host);
  markRows(con);
  con.locate(25, 80);
  con.print("ab", false);
  EXPECT_EQ(con.screen().at(25, 1).ch, 'Y');
  EXPECT_EQ(con.screen().at(25, 80).ch, 'a');
  EXPECT_EQ(con.screen().at(24, 1).ch, 'b');
  EXPECT_EQ(con.screen().at(23, 1).ch, 'X');
  EXPECT_EQ(con.screen().cursor, (Cursor{24, 2, false}));
}

TEST(Console, LocateAndColourEdgesAreAccepted) {
  ScriptedHost host;
  Console con(host);
  con.setColor(31, 15);
  con.setColor(0, 0);
  con.setColor(31);
  con.locate(25, 80, 1);
  EXPECT_EQ(con.screen().cursor, (Cursor{25, 80, true}));
  con.locate(1, 1);
  EXPECT_EQ(con.screen().cursor, (Cursor{1, 1, true}));
  con.locate(12, 40, 0);
  EXPECT_EQ(con.screen().cursor, (Cursor{12, 40, false}));
  EXPECT_EQ(con.foreground(), 31);
  EXPECT_EQ(con.background(), 0);
}

TEST(Console, LocateEndsTheWaitPastTheEndOfTheRow) {
  ScriptedHost host;
  Console con(host);
  con.print(std::string(80, 'a'), false);
  ASSERT_TRUE(con.cursorWaiting());
  con.locate(1, 80);
  EXPECT_FALSE(con.cursorWaiting());
  con.print("b", false);
  EXPECT_EQ(con.screen().at(1, 80).ch, 'b');
}

TEST(Console, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  struct Case {
    const char* name;
    std::function<void(Console&)> call;
  };
  const std::vector<Case> cases{
      {"foreground 32", [](Console& c) { c.setColor(32, 0); }},
      {"foreground -1", [](Console& c) { c.setColor(-1, 0); }},
      {"background 16", [](Console& c) { c.setColor(0, 16); }},
      {"background -1", [](Console& c) { c.setColor(0, -1); }},
      {"foreground alone 32", [](Console& c) { c.setColor(32); }},
      {"row 0", [](Console& c) { c.locate(0, 1); }},
      {"row 26", [](Console& c) { c.locate(26, 1); }},
      {"column 0", [](Console& c) { c.locate(1, 0); }},
      {"column 81", [](Console& c) { c.locate(1, 81); }},
      {"visibility 2", [](Console& c) { c.locate(1, 1, 2); }},
      {"visibility -1", [](Console& c) { c.locate(1, 1, -1); }},
  };
  for (const Case& c : cases) {
    ScriptedHost host({Idle{1}, Key::character('k')});
    Console con(host);
    EXPECT_EQ(statusOf([&] { c.call(con); }), console::kExitFatal) << c.name;
    EXPECT_EQ(rowText(host.lastPresented(), 2),
              fullRow("Illegal function call in module ZPHAPGEN at address 1A2F:013E"))
        << c.name;
    EXPECT_EQ(con.foreground(), 7) << c.name;
    EXPECT_EQ(con.background(), 0) << c.name;
  }
}

TEST(Console, FatalReportText) {
  struct Case {
    int number;
    std::string message;
    std::string line;
  };
  const std::vector<Case> cases{
      {5, "Illegal function call", "Illegal function call in module ZPHAPGEN at address 1A2F:013E"},
      {53, "File not found", "File not found in module ZPHAPGEN at address 1A2F:025E"},
  };
  for (const Case& c : cases) {
    // A key typed before the question is discarded; the one after ends it.
    ScriptedHost host({Key::character('x'), Idle{2}, Key::character('y')});
    Console con(host);
    con.locate(3, 10);
    con.print("before", false);
    EXPECT_EQ(statusOf([&] { con.fatalError(c.number, c.message); }), console::kExitFatal);
    const Screen& shown = host.lastPresented();
    EXPECT_EQ(rowText(shown, 3), fullRow("         before"));
    EXPECT_EQ(rowText(shown, 4), fullRow(c.line));
    EXPECT_EQ(rowText(shown, 5), fullRow(""));
    EXPECT_EQ(rowText(shown, 6), fullRow("Hit any key to return to system"));
    EXPECT_TRUE(shown.cursor.visible);
    EXPECT_EQ(shown.cursor.row, 7);
    EXPECT_EQ(shown.cursor.col, 1);
    EXPECT_EQ(shown, con.screen());
    EXPECT_EQ(host.sleeps(), 1);
    EXPECT_TRUE(host.scriptDone());
    EXPECT_EQ(host.keysRead(), 2);
  }
}

TEST(Console, FatalReportEndsWhenInputEnds) {
  ScriptedHost host;
  host.idleAllowance = 3;
  Console con(host);
  EXPECT_EQ(statusOf([&] { con.fatalError(5, console::kIllegalFunctionCall); }),
            console::kExitFatal);
  EXPECT_EQ(rowText(host.lastPresented(), 4), fullRow("Hit any key to return to system"));
}

TEST(Console, PollKeyStrings) {
  struct Case {
    const char* name;
    Step step;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"Up", Key::up(), std::string("\0H", 2)},
      {"Down", Key::down(), std::string("\0P", 2)},
      {"Home", Key::home(), std::string("\0G", 2)},
      {"End", Key::end(), std::string("\0O", 2)},
      {"Enter", Key::enter(), "\r"},
      {"Escape", Key::escape(), "\x1b"},
      {"a letter", Key::character('q'), "q"},
      {"unmappable", Key::unmappable(), ""},
      {"no key", Idle{1}, ""},
  };
  for (const Case& c : cases) {
    ScriptedHost host({c.step});
    Console con(host);
    con.print("shown", false);
    EXPECT_EQ(con.pollKey(), c.expected) << c.name;
    EXPECT_EQ(host.reads(), 1) << c.name;
    EXPECT_EQ(host.elapsed(), 0ms) << c.name;
    EXPECT_EQ(host.lastPresented(), con.screen()) << c.name;
  }
}

TEST(Console, EndOfInputEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void(Console&)> call;
  };
  const std::vector<Case> cases{
      {"key poll", [](Console& c) { static_cast<void>(c.pollKey()); }},
      {"line input", [](Console& c) { static_cast<void>(c.lineInput("? ")); }},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    host.idleAllowance = 0;
    Console con(host);
    EXPECT_EQ(statusOf([&] { c.call(con); }), console::kExitInputClosed) << c.name;
    EXPECT_EQ(rowText(host.lastPresented(), 2), fullRow("End of input")) << c.name;
  }
}

TEST(Console, EndProgramShowsTheCursorWhereItStands) {
  ScriptedHost host;
  Console con(host);
  con.locate(5, 7, 0);
  con.print("bye", false);
  EXPECT_EQ(statusOf([&] { con.endProgram(); }), console::kExitNormal);
  EXPECT_EQ(host.lastPresented().cursor, (Cursor{5, 10, true}));
  EXPECT_EQ(rowText(host.lastPresented(), 5), fullRow("      bye"));
}

TEST(Console, LineInputEditing) {
  struct Case {
    const char* name;
    std::vector<Step> keys;
    std::string result;
    int beeps;
  };
  const auto chars = [](std::string_view text) {
    std::vector<Step> steps;
    for (unsigned char c : text) steps.emplace_back(Key::character(c));
    return steps;
  };
  const auto join = [](std::vector<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
  };
  const std::vector<Case> cases{
      {"typing", chars("abc\r"), "abc", 0},
      {"Enter alone", chars("\r"), "", 0},
      {"spaces are kept", chars("  x  \r"), "  x  ", 0},
      {"Backspace deletes the last character", chars("abx\bc\r"), "abc", 0},
      {"Backspace on an empty line", chars("\b\bab\r"), "ab", 0},
      {"Backspace all and retype", chars("ab\b\bcd\r"), "cd", 0},
      {"Escape empties the line",
       chars("abc\x1b"
             "de\r"),
       "de", 0},
      {"Escape then Enter", chars("abc\x1b\r"), "", 0},
      {"control codes are ignored", chars("a\x01\x1f\tb\r"), "ab", 0},
      {"CP437 characters are kept", chars("\xDB\x80\r"), "\xDB\x80", 0},
      {"extended keys are ignored", join({chars("a"), {Key::up(), Key::home()}, chars("b\r")}),
       "ab", 0},
      {"unmappable keys beep", join({chars("a"), {Key::unmappable()}, chars("b\r")}), "ab", 1},
      {"waiting for keys", join({chars("a"), {Idle{3}}, chars("b\r")}), "ab", 0},
  };
  for (const Case& c : cases) {
    ScriptedHost host(c.keys);
    host.throwWhenExhausted = true;
    Console con(host);
    con.locate(3, 1);
    EXPECT_EQ(con.lineInput("Name: "), c.result) << c.name;
    EXPECT_EQ(rowText(con.screen(), 3), fullRow("Name: " + c.result)) << c.name;
    EXPECT_EQ(con.screen().cursor, (Cursor{4, 1, false})) << c.name;
    EXPECT_EQ(host.beeps(), c.beeps) << c.name;
    EXPECT_TRUE(host.scriptDone()) << c.name;
  }
}

TEST(Console, LineInputEchoesInTheCurrentAttribute) {
  ScriptedHost host;
  host.typed("ab\b\r");
  Console con(host);
  con.setColor(14, 1);
  EXPECT_EQ(con.lineInput(">"), "a");
  EXPECT_EQ(con.screen().at(1, 1), (Cell{'>', 0x1E}));
  EXPECT_EQ(con.screen().at(1, 2), (Cell{'a', 0x1E}));
  EXPECT_EQ(con.screen().at(1, 3), (Cell{' ', 0x1E}));
}

TEST(Console, LineInputRefusesThe256thCharacter) {
  ScriptedHost host;
  host.typed(std::string(256, 'x') + "\b" + "yz\r");
  host.throwWhenExhausted = true;
  Console con(host);
  const std::string line = con.lineInput("");
  EXPECT_EQ(line, std::string(254, 'x') + "y");
  // "z" would have been the 256th character again.
  EXPECT_EQ(host.beeps(), 2);
  EXPECT_EQ(rowText(con.screen(), 1), std::string(80, 'x'));
  EXPECT_EQ(rowText(con.screen(), 3), std::string(80, 'x'));
  EXPECT_EQ(rowText(con.screen(), 4), fullRow(std::string(14, 'x') + "y"));
  EXPECT_EQ(con.screen().cursor, (Cursor{5, 1, false}));
}

TEST(Console, LineInputCursorVisibility) {
  struct Case {
    int locateVisibility;
    bool after;
  };
  const std::vector<Case> cases{{0, false}, {1, true}};
  for (const Case& c : cases) {
    RecordingHost host;
    host.typed("ab\r");
    Console con(host);
    con.locate(12, 10, c.locateVisibility);
    EXPECT_EQ(con.lineInput("Q? "), "ab");
    ASSERT_EQ(host.cursors.size(), 3u);
    for (const Cursor& shown : host.cursors) EXPECT_TRUE(shown.visible);
    EXPECT_EQ(host.cursors[0], (Cursor{12, 13, true}));
    EXPECT_EQ(host.cursors[2], (Cursor{12, 15, true}));
    EXPECT_EQ(con.screen().cursor, (Cursor{13, 1, c.after}));
  }
}

TEST(Console, LineInputBackspaceAcrossAWrappedRow) {
  RecordingHost host;
  host.typed("abcd\b\b");
  host.typed("XY\b\b");
  host.typed("\r");
  Console con(host);
  con.locate(1, 78);
  EXPECT_EQ(con.lineInput(""), "ab");
  // Presented before each key: a b c d BS BS X Y BS BS Enter.
  const std::vector<Cursor> expected{
      {1, 78, true}, {1, 79, true}, {1, 80, true}, {1, 80, true}, {2, 2, true},  {2, 1, true},
      {1, 80, true}, {1, 80, true}, {2, 2, true},  {2, 1, true},  {1, 80, true},
  };
  EXPECT_EQ(host.cursors, expected);
  EXPECT_EQ(con.screen().at(1, 78).ch, 'a');
  EXPECT_EQ(con.screen().at(1, 79).ch, 'b');
  EXPECT_EQ(con.screen().at(1, 80).ch, ' ');
  EXPECT_EQ(con.screen().at(2, 1).ch, ' ');
  EXPECT_EQ(con.screen().cursor, (Cursor{2, 1, false}));
}

TEST(Console, LineInputEscapeAfterScrollingReturnsToTheMovedStart) {
  RecordingHost host;
  host.typed("0123456789abcdef");
  host.key(Key::escape());
  host.typed("z\r");
  Console con(host);
  markRows(con);
  con.locate(24, 70);
  EXPECT_EQ(con.lineInput(""), "z");
  // The 11th character scrolled the text area: typing started on row 23 now.
  ASSERT_EQ(host.cursors.size(), 19u);
  EXPECT_EQ(host.cursors[17], (Cursor{23, 70, true}));
  EXPECT_EQ(rowText(con.screen(), 22), fullRow("W"));
  EXPECT_EQ(rowText(con.screen(), 23), "X" + std::string(68, ' ') + "z" + std::string(10, ' '));
  EXPECT_EQ(con.screen().at(25, 1).ch, 'Y');
  EXPECT_EQ(con.screen().cursor, (Cursor{24, 1, false}));
}

TEST(Console, LineInputEndingAtColumn80MovesDownOneRow) {
  ScriptedHost host;
  host.typed("abcd\r");
  Console con(host);
  con.locate(5, 1);
  EXPECT_EQ(con.lineInput(std::string(76, '.')), "abcd");
  EXPECT_EQ(con.screen().cursor, (Cursor{6, 1, false}));
  EXPECT_EQ(rowText(con.screen(), 6), fullRow(""));
}

TEST(Console, LineInputAfterAPromptFillingTheRow) {
  ScriptedHost host;
  host.typed("a\bb\r");
  Console con(host);
  con.locate(5, 1);
  const std::string prompt(80, '.');
  EXPECT_EQ(con.lineInput(prompt), "b");
  // Deleting the only character must not leave typing on the prompt's last cell.
  EXPECT_EQ(rowText(con.screen(), 5), prompt);
  EXPECT_EQ(rowText(con.screen(), 6), fullRow("b"));
  EXPECT_EQ(con.screen().cursor, (Cursor{7, 1, false}));
}

TEST(Console, CtrlCInLineInputIsABreak) {
  ScriptedHost host;
  host.typed("ab");
  host.key(Key::ctrlC());
  host.add({Idle{1}, Key::character('k')});
  Console con(host);
  con.locate(12, 10);
  EXPECT_EQ(statusOf([&] { static_cast<void>(con.lineInput("Handle: ")); }), console::kExitBreak);
  const Screen& shown = host.lastPresented();
  EXPECT_EQ(rowText(shown, 12), fullRow("         Handle: ab*Break*"));
  EXPECT_EQ(rowText(shown, 13), fullRow("Hit any key to return to system"));
  EXPECT_EQ(shown.cursor.row, 14);
  EXPECT_EQ(shown.cursor.col, 1);
  EXPECT_TRUE(host.scriptDone());
}

TEST(Console, WriteStandardOutputIsATeletype) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row1, row2;
    Cursor cursor;
    int beeps;
  };
  const std::vector<Case> cases{
      {"a line", "Unsupported Video Mode\r\n", "Unsupported Video Mode", "", {2, 1, false}, 0},
      {"carriage return", "abc\rX", "Xbc", "", {1, 2, false}, 0},
      {"line feed keeps the column", "ab\ncd", "ab", "  cd", {2, 5, false}, 0},
      {"bell beeps", "a\ab", "ab", "", {1, 3, false}, 1},
      {"a full row and a line end",
       std::string(80, 'q') + "\r\n" + "z",
       std::string(80, 'q'),
       "z",
       {2, 2, false},
       0},
      {"carriage return from past the end of the row",
       std::string(80, 'q') + "\rX",
       "X" + std::string(79, 'q'),
       "",
       {1, 2, false},
       0},
      {"a full row and a line feed",
       std::string(80, 'q') + "\nz",
       std::string(80, 'q'),
       "z",
       {2, 2, false},
       0},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    Console con(host);
    con.writeStandardOutput(c.bytes);
    EXPECT_EQ(rowText(con.screen(), 1), fullRow(c.row1)) << c.name;
    EXPECT_EQ(rowText(con.screen(), 2), fullRow(c.row2)) << c.name;
    EXPECT_EQ(con.screen().cursor, c.cursor) << c.name;
    EXPECT_EQ(host.beeps(), c.beeps) << c.name;
  }
}

TEST(Console, StoreTextBuffer) {
  struct Case {
    std::size_t offset;
    std::optional<int> row, col;
    bool attribute;
  };
  const std::vector<Case> cases{
      {0, 1, 1, false},     {1, 1, 1, true},       {158, 1, 80, false},
      {159, 1, 80, true},   {160, 2, 1, false},    {3998, 25, 80, false},
      {3999, 25, 80, true}, {4000, {}, {}, false}, {65535, {}, {}, false},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    Console con(host);
    con.locate(7, 9, 1);
    con.setColor(3, 2);
    Screen expected = con.screen();
    con.storeTextBuffer(c.offset, 0xB1);
    if (c.row) {
      Cell& cell = expected.at(*c.row, *c.col);
      (c.attribute ? cell.attr : cell.ch) = 0xB1;
    }
    EXPECT_EQ(con.screen(), expected) << c.offset;
    EXPECT_EQ(con.attribute(), 0x23) << c.offset;
  }
}

TEST(Console, VideoModeIsTheHosts) {
  ScriptedHost host;
  host.mode = console::kVideoModeMonoText;
  Console con(host);
  EXPECT_EQ(con.videoMode(), console::kVideoModeMonoText);
}

TEST(Console, PauseShowsTheScreenThenLetsTimePass) {
  ScriptedHost host;
  Console con(host);
  con.print("wait", false);
  con.pause(40ms);
  EXPECT_EQ(host.lastPresented(), con.screen());
  EXPECT_EQ(host.elapsed(), 40ms);
  EXPECT_EQ(host.reads(), 0);
}

}  // namespace
