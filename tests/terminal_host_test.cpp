// The host terminal on a real pseudo-terminal, judged by an independent
// terminal emulator on the other side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "console/render.hpp"
#include "console/terminal.hpp"
#include "support/pty_session.hpp"

namespace {

using console::Cell;
using console::Key;
using console::ReadStatus;
using console::Screen;
using console::TerminalHost;
using testing_support::kScreenWait;
using testing_support::PseudoTerminal;
using testing_support::sameSettings;
using testing_support::VtermScreen;

Screen sampleScreen() {
  Screen s;
  for (auto& cell : s.cells) cell = Cell{' ', 0x0F};
  const std::string text = "Select Quit or Escape to Exit";
  for (std::size_t i = 0; i < text.size(); ++i) {
    s.at(23, 26 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), 0x78};
  }
  s.at(1, 1) = Cell{0x01, 0x1F};
  s.cursor = {24, 1, false};
  return s;
}

bool shows(const VtermScreen& term, const Screen& s) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      if (term.glyph(row, col) != console::cp437::glyph(s.at(row, col).ch)) return false;
    }
  }
  return term.cursor() == s.cursor;
}

TEST(TerminalHost, RawModeWhileItLivesThenTheSettingsAsBefore) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  {
    TerminalHost host(pty.slave(), pty.slave());
    const termios raw = pty.settings();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_FALSE(sameSettings(raw, before));
  }
  EXPECT_TRUE(sameSettings(pty.settings(), before));
}

TEST(TerminalHost, LeavesTheLastScreenWithCursorColoursAndAutowrapRestored) {
  PseudoTerminal pty;
  Screen s = sampleScreen();
  s.cursor = {24, 5, false};
  {
    TerminalHost host(pty.slave(), pty.slave());
    host.present(s);
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
    EXPECT_FALSE(pty.screen().cursor().visible);
  }
  ASSERT_TRUE(pty.waitFor([](const VtermScreen& t) { return t.cursor().visible; }));
  EXPECT_EQ(pty.screen().text(23, 26, 29), "Select Quit or Escape to Exit");
  EXPECT_EQ(pty.screen().cursor(), (console::Cursor{24, 5, true}));
  // What the shell writes next has the terminal's own colours and wraps.
  VtermScreen& term = pty.screen();
  term.feed("x");
  EXPECT_TRUE(term.hasDefaultPen(24, 5));
  term.feed("\x1b[1;80Hab");
  EXPECT_EQ(term.glyph(2, 1), U'b');
}

TEST(TerminalHost, PresentWritesOnlyTheChange) {
  PseudoTerminal pty;
  TerminalHost host(pty.slave(), pty.slave());
  const Screen first = sampleScreen();
  host.present(first);
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, first); }));
  const std::size_t mark = pty.output().size();

  Screen second = first;
  second.at(16, 25) = Cell{'C', 0x1F};
  host.present(first);  // unchanged: nothing at all
  host.present(second);
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, second); }));
  EXPECT_EQ(pty.output().substr(mark), console::render(&first, second));
}

TEST(TerminalHost, BeepGoesOutOnceWithTheNextFrame) {
  PseudoTerminal pty;
  TerminalHost host(pty.slave(), pty.slave());
  const Screen s = sampleScreen();
  host.present(s);
  host.beep();
  host.present(s);
  Screen later = s;
  later.at(2, 2) = Cell{'!', 0x0F};
  host.present(later);
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, later); }));
  EXPECT_EQ(pty.screen().bells(), 1);
}

TEST(TerminalHost, ReadsKeysInOrder) {
  PseudoTerminal pty;
  TerminalHost host(pty.slave(), pty.slave());
  struct Case {
    std::string typed;
    std::vector<Key> keys;
  };
  const std::vector<Case> cases = {
      {"\x1b[A", {Key::up()}},
      {"\x1bOF\r", {Key::end(), Key::enter()}},
      {"\xc3\xa9\x03", {Key::character(0x82), Key::ctrlC()}},
      {"\x1b", {Key::escape()}},  // once no further byte follows
      {"\x1b[5~q", {Key::character('q')}},
  };
  for (const Case& c : cases) {
    pty.send(c.typed);
    for (const Key& expected : c.keys) {
      const auto result = host.readKey(kScreenWait);
      ASSERT_EQ(result.status, ReadStatus::Key);
      EXPECT_EQ(result.key, expected);
    }
  }
  EXPECT_EQ(host.readKey(console::Duration::zero()).status, ReadStatus::Timeout);
}

TEST(TerminalHost, KeysTypedDuringASleepAreKept) {
  PseudoTerminal pty;
  TerminalHost host(pty.slave(), pty.slave());
  pty.send("ab\x1b[B");
  host.sleep(console::Duration(20));
  for (const Key& expected : {Key::character('a'), Key::character('b'), Key::down()}) {
    const auto result = host.readKey(kScreenWait);
    ASSERT_EQ(result.status, ReadStatus::Key);
    EXPECT_EQ(result.key, expected);
  }
}

TEST(TerminalHost, HangUpClosesTheInput) {
  PseudoTerminal pty;
  TerminalHost host(pty.slave(), pty.slave());
  pty.closeMaster();
  EXPECT_EQ(host.readKey(kScreenWait).status, ReadStatus::Closed);
  EXPECT_EQ(host.readKey(kScreenWait).status, ReadStatus::Closed);
}

TEST(TerminalHost, InputThatIsNotATerminalEndsAsClosed) {
  int keys[2];
  int screen[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(screen), 0);
  {
    TerminalHost host(keys[0], screen[1]);
    ASSERT_EQ(write(keys[1], "q\x1b", 2), 2);
    close(keys[1]);
    const auto first = host.readKey(kScreenWait);
    EXPECT_EQ(first.status, ReadStatus::Key);
    EXPECT_EQ(first.key, Key::character('q'));
    // The ESC at the end of input is the Escape key.
    const auto second = host.readKey(kScreenWait);
    EXPECT_EQ(second.status, ReadStatus::Key);
    EXPECT_EQ(second.key, Key::escape());
    EXPECT_EQ(host.readKey(kScreenWait).status, ReadStatus::Closed);
    host.sleep(console::Duration(5));  // returns although input is closed
  }
  close(screen[1]);
  std::string written;
  char buffer[256];
  for (ssize_t n; (n = read(screen[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
  close(keys[0]);
  close(screen[0]);
  EXPECT_NE(written.find("\x1b[?7h"), std::string::npos) << "autowrap back on at the end";
}

}  // namespace
