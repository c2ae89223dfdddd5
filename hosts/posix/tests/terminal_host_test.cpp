// The host terminal on a real pseudo-terminal, judged by an independent
// terminal emulator on the other side.
#include "hosts/posix/terminal_host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/cp437.hpp"
#include "console/render.hpp"
#include "console/terminal_frames.hpp"
#include "support/pty_session.hpp"

namespace {

using console::Cell;
using console::Key;
using console::ReadStatus;
using console::Screen;
using console::TerminalSize;
using hosts::posix::TerminalHost;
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
  // A hidden cursor stands where the drawing left it.
  const console::Cursor cursor = term.cursor();
  return cursor.visible == s.cursor.visible && (!cursor.visible || cursor == s.cursor);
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

TEST(TerminalHost, StartsWithTheCursorKeysAndKeypadInTheirNormalModes) {
  PseudoTerminal pty;
  VtermScreen& term = pty.screen();
  term.feed("\x1b[?1h\x1b=");  // left in application modes by an earlier program
  ASSERT_EQ(term.upKey(), "\x1bOA");
  ASSERT_EQ(term.keypadEnterKey(), "\x1bOM");
  TerminalHost host(pty.slave(), pty.slave());
  const Screen s = sampleScreen();
  host.present(s);
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
  EXPECT_EQ(term.upKey(), "\x1b[A");
  EXPECT_EQ(term.keypadEnterKey(), "\n");  // libvterm's keypad Enter in the normal mode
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
  // The host goes on from where the first frame left the cursor and pen.
  console::TerminalState terminal;
  console::fullRepaint(first, terminal);
  EXPECT_EQ(pty.output().substr(mark), console::render(&first, second, terminal));
}

// A beep goes out with the next frame, changed or not, and however many
// characters one frame refused, it rings once.
TEST(TerminalHost, BeepsRingOnceWithTheNextFrame) {
  // Beeps, then a frame: the sample screen, or the sample with one cell
  // changed.
  struct Step {
    int beeps;
    bool changed;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    int bells;
  } cases[] = {
      {"one beep, then the same frame again", {{0, false}, {1, false}, {0, true}}, 1},
      {"many beeps before each of two frames", {{1000, false}, {3, true}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    TerminalHost host(pty.slave(), pty.slave());
    const Screen s = sampleScreen();
    Screen later = s;
    later.at(2, 2) = Cell{'!', 0x0F};
    for (const Step& step : c.steps) {
      for (int beep = 0; beep < step.beeps; ++beep) host.beep();
      host.present(step.changed ? later : s);
    }
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, later); }));
    EXPECT_EQ(pty.screen().bells(), c.bells);
  }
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
      {"\xe2\x99\xa5q", {Key::unmappable(), Key::character('q')}},  // the heart is not Ctrl+C
      {"\x1b", {Key::escape()}},                                    // once no further byte follows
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

// Descriptors from FD_SETSIZE on do not fit a select() set; the host waits
// for them another way, still never waking before its time.
TEST(TerminalHost, ATerminalOnADescriptorBeyondASelectSetIsReadAndWaitedFor) {
  constexpr int kHighDescriptor = FD_SETSIZE + 4;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit before = limit;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= rlim_t{kHighDescriptor}) {
    GTEST_SKIP() << "the hard limit of open files is below " << kHighDescriptor;
  }
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, kHighDescriptor + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  PseudoTerminal pty;
  const int high = fcntl(pty.slave(), F_DUPFD, kHighDescriptor);
  ASSERT_GE(high, kHighDescriptor);
  {
    TerminalHost host(high, high);
    pty.send("a\x1b[A");
    for (const Key& expected : {Key::character('a'), Key::up()}) {
      const auto result = host.readKey(kScreenWait);
      ASSERT_EQ(result.status, ReadStatus::Key);
      EXPECT_EQ(result.key, expected);
    }
    const console::Duration wait(20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host.readKey(wait).status, ReadStatus::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
    // The self-pipe is still heard.
    pty.resize(30, 100);
    raise(SIGWINCH);
    host.sleep(console::Duration(1));
    EXPECT_EQ(host.size(), (TerminalSize{30, 100}));
  }
  close(high);
  setrlimit(RLIMIT_NOFILE, &before);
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

constexpr std::string_view kBeginSync = "\x1b[?2026h";
constexpr std::string_view kEndSync = "\x1b[?2026l";
constexpr std::string_view kAnySync = "\x1b[?2026";

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The title of the menu as the sweep draws it, on row 12.
void drawTitle(Screen& s, int column) {
  const std::string title =
      "Z\xEE"
      "PHRION App Generator  ";
  for (std::size_t i = 0; i < title.size(); ++i) {
    s.at(12, column + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(title[i]), 0x78};
  }
}

// Glyphs, colours and cursor all as in `s`.
bool showsInColour(const VtermScreen& term, const Screen& s) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const Cell cell = s.at(row, col);
      const testing_support::PcColours colours{cell.foreground(), cell.background(), cell.blinks()};
      const std::optional<testing_support::PcColours> shown = term.colours(row, col);
      // A blank shows only its background.
      if (console::cp437::glyph(cell.ch) == U' ' && !cell.blinks()) {
        if (!shown || shown->background != colours.background || shown->blink) return false;
      } else if (shown != std::optional{colours}) {
        return false;
      }
    }
  }
  return shows(term, s);
}

void paintRow(Screen& s, int row, int first, int last, std::uint8_t attr) {
  for (int col = first; col <= last; ++col) s.at(row, col).attr = attr;
}

TEST(TerminalHost, FramesOfMoreThanOneRunAreSynchronizedSingleRunsGoBare) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> change;
    bool synchronized;
  };
  const std::vector<Case> cases = {
      // Shifted by one column the title keeps the second "p" of "App" in
      // place: two changed stretches, one cell apart, one run all the same.
      {"a step of the title sweep", [](Screen& s) { drawTitle(s, 19); }, false},
      {"a typed character echoed",
       [](Screen& s) {
         s.at(12, 19) = Cell{'a', 0x07};
         s.cursor = {12, 20, true};
       },
       false},
      {"only the cursor moves",
       [](Screen& s) {
         s.cursor = {3, 3, false};
       },
       false},
      {"the highlight moves to the next row",
       [](Screen& s) {
         paintRow(s, 15, 25, 55, 0x0F);
         paintRow(s, 16, 25, 55, 0x1F);
       },
       true},
      {"two changes far apart on one row",
       [](Screen& s) {
         s.at(5, 2) = Cell{'<', 0x0F};
         s.at(5, 70) = Cell{'>', 0x0F};
       },
       true},
      {"the text area scrolls",
       [](Screen& s) {
         for (int row = 1; row < 24; ++row) {
           for (int col = 1; col <= console::kColumns; ++col) s.at(row, col) = s.at(row + 1, col);
         }
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    TerminalHost host(pty.slave(), pty.slave());
    Screen first = sampleScreen();
    drawTitle(first, 20);
    paintRow(first, 15, 25, 55, 0x1F);
    host.present(first);
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return showsInColour(t, first); }));
    // The first frame, after the session's start, paints everything, so it
    // is synchronized.
    const std::string firstFrame = pty.output().substr(console::sessionStart().size());
    EXPECT_TRUE(startsWith(firstFrame, kBeginSync));
    EXPECT_TRUE(endsWith(firstFrame, kEndSync));
    const std::size_t mark = pty.output().size();

    Screen next = first;
    c.change(next);
    host.present(next);
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return showsInColour(t, next); }));
    const std::string frame = pty.output().substr(mark);
    if (c.synchronized) {
      EXPECT_TRUE(startsWith(frame, kBeginSync) && endsWith(frame, kEndSync)) << frame;
    } else {
      EXPECT_EQ(frame.find(kAnySync), std::string::npos) << frame;
      console::TerminalState terminal;
      console::fullRepaint(first, terminal);
      EXPECT_EQ(frame, console::render(&first, next, terminal));
    }
  }
}

// The rows the emulator shows, blanks at either end taken off, empty rows
// left out.
std::vector<std::string> shownLines(const VtermScreen& term) {
  std::vector<std::string> lines;
  for (int row = 1; row <= term.rows(); ++row) {
    std::string text = term.text(row, 1, term.columns());
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    lines.push_back(text);
  }
  return lines;
}

TEST(TerminalHost, ATerminalSmallerThanTheScreenShowsACentredNotice) {
  struct Case {
    TerminalSize size;
    std::vector<std::string> lines;
    int firstRow;
    int firstColumn;
  };
  const std::vector<Case> cases = {
      {{20, 60}, {"This program needs an 80x24 terminal; this one is 60x20."}, 10, 3},
      {{23, 80}, {"This program needs an 80x24 terminal; this one is 80x23."}, 12, 13},
      {{25, 79}, {"This program needs an 80x24 terminal; this one is 79x25."}, 13, 12},
      {{10, 30}, {"This program needs an 80x24", "terminal; this one is 30x10."}, 5, 2},
      {{3, 12}, {"This program", "needs an", "80x24"}, 1, 1},  // what fits of it, from the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.columns);
    SCOPED_TRACE(c.size.rows);
    PseudoTerminal pty(c.size.rows, c.size.columns);
    TerminalHost host(pty.slave(), pty.slave());
    EXPECT_EQ(host.size(), c.size);
    host.present(sampleScreen());
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shownLines(t) == c.lines; }))
        << testing::PrintToString(shownLines(pty.screen()));
    const std::string& first = c.lines.front();
    EXPECT_EQ(pty.screen().text(c.firstRow, c.firstColumn, static_cast<int>(first.size())), first);
    EXPECT_FALSE(pty.screen().cursor().visible);
  }
}

// Keys act only on what is shown: under the notice they wait, and come
// once the terminal has grown.
TEST(TerminalHost, UnderTheNoticeKeysWaitUntilTheScreenComesBack) {
  PseudoTerminal pty(20, 60);
  TerminalHost host(pty.slave(), pty.slave());
  Screen s = sampleScreen();
  host.present(s);
  ASSERT_TRUE(pty.waitFor([](const VtermScreen& t) { return !shownLines(t).empty(); }));
  pty.send("k");
  constexpr console::Duration kWhileTheNoticeStands{200};
  EXPECT_EQ(host.readKey(kWhileTheNoticeStands).status, ReadStatus::Timeout);
  s.at(2, 2) = Cell{'k', 0x0F};  // the program goes on underneath
  host.present(s);

  // The pseudo-terminal is not this process's controlling terminal, so the
  // kernel sends it no SIGWINCH: the test sends its own.
  pty.resize(console::kRows, console::kColumns);
  raise(SIGWINCH);
  const auto typed = host.readKey(kScreenWait);
  ASSERT_EQ(typed.status, ReadStatus::Key);
  EXPECT_EQ(typed.key, Key::character('k'));
  EXPECT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
  EXPECT_EQ(host.size(), (TerminalSize{console::kRows, console::kColumns}));
}

TEST(TerminalHost, AResizeRepaintsEverythingAtTheNewSize) {
  constexpr int kRows = 30;
  constexpr int kColumns = 100;
  PseudoTerminal pty;
  TerminalHost host(pty.slave(), pty.slave());
  const Screen s = sampleScreen();
  host.present(s);
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
  // What a terminal may show after it changed size: anything.
  pty.resize(kRows, kColumns);
  pty.screen().feed("\x1b[41m\x1b[2J\x1b[5;5Hreflowed\x1b[28;90Hjunk");
  raise(SIGWINCH);
  host.sleep(console::Duration(1));
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) {
    return shows(t, s) && t.text(28, 90, 4) == "    " && t.hasDefaultPen(28, 90);
  }));
  EXPECT_EQ(host.size(), (TerminalSize{kRows, kColumns}));
}

TEST(TerminalHost, AContinueEntersRawModeAgainAndRepaints) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  TerminalHost host(pty.slave(), pty.slave());
  const termios raw = pty.settings();
  const Screen s = sampleScreen();
  host.present(s);
  ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
  // Stopped from outside, the shell took the terminal back meanwhile.
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);
  pty.screen().feed("\x1b[2J\x1b[H$ fg\r\n");
  raise(SIGCONT);
  host.readKey(console::Duration::zero());
  EXPECT_TRUE(sameSettings(pty.settings(), raw));
  EXPECT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
}

// A host in a child process of its own job, so that it can really be
// stopped and continued; it reports the keys it reads through a pipe until
// it reads 'q'.
class SuspendableChild {
 public:
  SuspendableChild(PseudoTerminal& pty, const Screen& screen) {
    if (pipe(keys_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(keys_[0]);
      setpgid(0, 0);  // a job of its own, whose parent is in the same session
      {
        TerminalHost host(pty.slave(), pty.slave());
        host.present(screen);
        for (;;) {
          const auto read = host.readKey(kScreenWait);
          if (read.status == ReadStatus::Closed) _exit(1);
          if (read.status != ReadStatus::Key) continue;
          if (read.key == Key::character('q')) break;
          if (write(keys_[1], &read.key.code, 1) != 1) _exit(1);
        }
      }
      _exit(0);
    }
    close(keys_[1]);
  }
  ~SuspendableChild() {
    close(keys_[0]);
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // Waits for a stop or the end; true for a stop by `signal`.
  bool stoppedBy(int signal) {
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (!WIFSTOPPED(status)) ended_ = true;
    return WIFSTOPPED(status) && WSTOPSIG(status) == signal;
  }
  // The exit status once it has ended, and the keys it read.
  int exitStatus() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string keysRead() {
    std::string keys;
    char buffer[64];
    for (ssize_t n; (n = read(keys_[0], buffer, sizeof buffer)) > 0;) keys.append(buffer, n);
    return keys;
  }

 private:
  int keys_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ended_ = false;
};

TEST(TerminalHost, SuspendGivesTheTerminalBackAndAContinueTakesItAgain) {
  struct Case {
    const char* name;
    std::function<void(PseudoTerminal&, pid_t)> suspend;
  };
  const std::vector<Case> cases = {
      {"Ctrl+Z between two keys", [](PseudoTerminal& pty, pid_t) { pty.send("a\x1a"); }},
      {"SIGTSTP from outside",
       [](PseudoTerminal& pty, pid_t pid) {
         pty.send("a");
         kill(pid, SIGTSTP);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    const termios before = pty.settings();
    const Screen s = sampleScreen();
    SuspendableChild child(pty, s);
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
    const termios raw = pty.settings();

    c.suspend(pty, child.pid());
    ASSERT_TRUE(child.stoppedBy(SIGTSTP));
    EXPECT_TRUE(sameSettings(pty.settings(), before));
    ASSERT_TRUE(pty.waitFor([](const VtermScreen& t) { return t.cursor().visible; }));
    pty.screen().feed("\x1b[2J\x1b[H[1]+  Stopped\r\n$ fg\r\n");

    kill(child.pid(), SIGCONT);
    EXPECT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
    EXPECT_TRUE(sameSettings(pty.settings(), raw));
    pty.send("bq");
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_EQ(child.keysRead(), "ab") << "the suspend key never reaches the program";
    EXPECT_TRUE(sameSettings(pty.settings(), before));
  }
}

// The suspend key is the terminal's own (stty susp), as found at start;
// with it disabled (stty susp undef) no key suspends, and Ctrl+Z is a key
// like any other.
TEST(TerminalHost, TheSuspendKeyIsTheTerminalsOwn) {
  constexpr char kCtrlY = '\x19';
  struct Case {
    const char* name;
    cc_t suspend;       // the terminal's VSUSP
    std::string typed;  // ends with the suspend key, when there is one
    bool stops;
    std::string keysRead;
  };
  const std::vector<Case> cases = {
      {"Ctrl+Y made the suspend key", static_cast<cc_t>(kCtrlY), std::string("a\x1a") + kCtrlY,
       true,
       "a\x1a"
       "b"},
      {"suspend key disabled", static_cast<cc_t>(_POSIX_VDISABLE), "a\x1a", false,
       "a\x1a"
       "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    termios settings = pty.settings();
    settings.c_cc[VSUSP] = c.suspend;
    ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &settings), 0);
    const Screen s = sampleScreen();
    SuspendableChild child(pty, s);
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));

    pty.send(c.typed);
    if (c.stops) {
      ASSERT_TRUE(child.stoppedBy(SIGTSTP));
      kill(child.pid(), SIGCONT);
      ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) { return shows(t, s); }));
    }
    pty.send("bq");
    if (c.stops) {
      EXPECT_EQ(child.exitStatus(), 0);
    } else {
      EXPECT_FALSE(child.stoppedBy(SIGTSTP)) << "no key suspends";
    }
    EXPECT_EQ(child.keysRead(), c.keysRead);
  }
}

TEST(TerminalHost, KeysFromAPipeLeaveTheOutputTerminalQuietWithItsSignalKeys) {
  PseudoTerminal pty;
  const termios before = pty.settings();
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  {
    TerminalHost host(keys[0], pty.slave());
    const termios quiet = pty.settings();
    EXPECT_EQ(quiet.c_lflag & (ECHO | ECHONL), 0u);
    EXPECT_EQ(quiet.c_lflag & ISIG, before.c_lflag & ISIG);
    ASSERT_EQ(write(keys[1], "\x1b[B", 3), 3);
    const auto read = host.readKey(kScreenWait);
    EXPECT_EQ(read.status, ReadStatus::Key);
    EXPECT_EQ(read.key, Key::down());
  }
  EXPECT_TRUE(sameSettings(pty.settings(), before));
  close(keys[0]);
  close(keys[1]);
}

// A host that reads its keys from a pipe and writes its screens into
// another; the test types into the first.
class PipedHost {
 public:
  PipedHost() {
    if (pipe(keys_) != 0 || pipe(screen_) != 0) throw std::runtime_error("pipe");
    host_.emplace(keys_[0], screen_[1]);
  }
  ~PipedHost() {
    host_.reset();  // before the pipes it reads and writes
    for (int fd : {keys_[0], keys_[1], screen_[0], screen_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  PipedHost(const PipedHost&) = delete;
  PipedHost& operator=(const PipedHost&) = delete;

  TerminalHost& host() { return *host_; }
  // Whether all of `bytes` went into the keys' pipe.
  bool type(std::string_view bytes) {
    return write(keys_[1], bytes.data(), bytes.size()) == std::ssize(bytes);
  }
  // The end of the keys.
  void closeKeys() {
    close(keys_[1]);
    keys_[1] = -1;
  }

 private:
  int keys_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
  std::optional<TerminalHost> host_;
};

TEST(TerminalHost, BytesThatArrivedBeforeTheHostLookedFinishTheirSequence) {
  struct Case {
    const char* name;
    std::string first;
    std::string rest;
    Key key;
  };
  const std::vector<Case> cases = {
      {"an escape sequence", "\x1b[", "A", Key::up()},
      {"an SS3 sequence", "\x1bO", "F", Key::end()},
      {"a UTF-8 character", "\xc3", "\xa9", Key::character(0x82)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipedHost piped;
    ASSERT_TRUE(piped.type(c.first));
    EXPECT_EQ(piped.host().readKey(console::Duration::zero()).status, ReadStatus::Timeout);
    ASSERT_TRUE(piped.type(c.rest));
    // The rest waits longer than the Escape timeout before the host looks.
    std::this_thread::sleep_for(console::kEscapeTimeout * 2);
    const auto read = piped.host().readKey(console::Duration::zero());
    EXPECT_EQ(read.status, ReadStatus::Key);
    EXPECT_EQ(read.key, c.key);
  }
}

TEST(TerminalHost, ASequenceCutBetweenTwoReadsOfAPipeIsOneKey) {
  PipedHost piped;
  // 255 NULs (no key at all), then Up: its ESC ends the host's first read.
  std::string bytes(255, '\0');
  bytes += "\x1b[A";
  ASSERT_TRUE(piped.type(bytes));
  piped.closeKeys();
  const auto read = piped.host().readKey(kScreenWait);
  EXPECT_EQ(read.status, ReadStatus::Key);
  EXPECT_EQ(read.key, Key::up());
  EXPECT_EQ(piped.host().readKey(kScreenWait).status, ReadStatus::Closed);
}

// Over a slow link the bytes of one typed character come apart: the host
// waits for the rest well past the Escape timeout, and a character that
// never completes comes out as an unmappable key, which the program refuses
// with the beep.
TEST(TerminalHost, ACharacterWhoseBytesComeSlowlyIsWaitedFor) {
  struct Case {
    const char* name;
    std::string first;
    std::string rest;  // sent once the host has waited a while; empty: never
    Key key;
  };
  const std::vector<Case> cases = {
      {"rest after a long pause", "\xc3", "\xa9", Key::character(0x82)},
      {"rest never sent", "\xe2\x96", "", Key::unmappable()},
  };
  constexpr auto kPause = console::kEscapeTimeout * 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipedHost piped;
    ASSERT_TRUE(piped.type(c.first));
    EXPECT_EQ(piped.host().readKey(kPause).status, ReadStatus::Timeout);
    if (!c.rest.empty()) {
      ASSERT_TRUE(piped.type(c.rest));
    }
    const auto read = piped.host().readKey(console::kUtf8Timeout * 2);
    EXPECT_EQ(read.status, ReadStatus::Key);
    EXPECT_EQ(read.key, c.key);
  }
}

}  // namespace
