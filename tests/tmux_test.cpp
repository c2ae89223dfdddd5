// The program inside tmux, a terminal with its own idea of keys and
// colours: keys go in with send-keys as tmux itself sends them, the screen
// comes back with capture-pane and its colour codes are read back into PC
// colours cell by cell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/menu_screens.hpp"
#include "support/vterm_screen.hpp"

extern char** environ;

namespace {

using testing_support::CaseName;
using testing_support::kClosingCreditColours;
using testing_support::kClosingCreditColumn;
using testing_support::kClosingCreditRow;
using testing_support::kClosingCreditText;
using testing_support::kClosingUploadColours;
using testing_support::kClosingUploadColumn;
using testing_support::kClosingUploadRow;
using testing_support::kClosingUploadText;
using testing_support::kMenuArtistLabel;
using testing_support::kMenuArtistRow;
using testing_support::kMenuCoderRow;
using testing_support::kMenuCourierRow;
using testing_support::kMenuHighlightColours;
using testing_support::kMenuHighlightFirstColumn;
using testing_support::kMenuHighlightLastColumn;
using testing_support::kMenuItemColours;
using testing_support::kMenuQuitRow;
using testing_support::kMenuStatusColours;
using testing_support::kMenuStatusColumn;
using testing_support::kMenuStatusRow;
using testing_support::kMenuStatusText;
using testing_support::kMenuTitleRow;
using testing_support::PcColours;
using namespace std::chrono_literals;

constexpr std::string_view kTmux = "tmux";
constexpr std::string_view kScreen = "screen";
constexpr std::string_view kSessionName = "appgen";
constexpr std::string_view kTerminalType = "tmux-256color";
// Waits are for slow machines: each ends as soon as its condition holds.
constexpr auto kScreenWait = 10s;
constexpr auto kPollInterval = 20ms;

constexpr int kShellRow = 24;  // where the shell goes on after the program
constexpr std::string_view kShellText = "the shell goes on";

// ANSI colour numbers are RGB bits (red 1, green 2, blue 4); PC colour
// numbers are IRGB bits (blue 1, green 2, red 4, bright 8).
int pcFromAnsi(int ansi, bool bright) {
  return ((ansi & 1) ? 4 : 0) | (ansi & 2) | ((ansi & 4) ? 1 : 0) | (bright ? 8 : 0);
}

std::optional<std::string> findInPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + std::string(program);
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct Ran {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs a program to its end. Its output goes through a file, not a pipe: a
// tmux client that starts the server leaves the server holding its output
// open, and a pipe would never reach its end.
Ran run(const std::vector<std::string>& argv, const std::filesystem::path& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A server of our own, even when the tests themselves run inside tmux,
  // and the colours of a terminal that has not told of direct colour.
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view variable(*e);
    if (variable.substr(0, 5) != "TMUX=" && variable.substr(0, 10) != "COLORTERM=") {
      env.push_back(*e);
    }
  }
  env.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot run " + argv[0]);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  Ran ran;
  ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::ifstream in(outputFile, std::ios::binary);
  ran.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return ran;
}

struct PaneCell {
  char32_t glyph = U' ';
  std::optional<PcColours> colours;  // nothing: the terminal's default colours
  std::optional<int> background;     // nothing: the terminal's default background
};

// The pane as capture-pane -e prints it: glyphs in UTF-8, and SGR codes
// wherever the colours change, carried on from one line to the next.
class Pane {
 public:
  explicit Pane(std::string_view captured) {
    rows_.emplace_back();
    for (std::size_t i = 0; i < captured.size();) {
      const auto byte = static_cast<unsigned char>(captured[i]);
      if (byte == '\x1b') {
        i = parseEscape(captured, i);
      } else if (byte == '\n') {
        rows_.emplace_back();
        ++i;
      } else {
        rows_.back().push_back(PaneCell{decodeUtf8(captured, i), colours(), background_});
      }
    }
    if (rows_.back().empty()) rows_.pop_back();
  }

  int rows() const { return static_cast<int>(rows_.size()); }

  // Rows and columns count from 1; cells past the end of a line are blank.
  PaneCell at(int row, int column) const {
    if (row < 1 || row > rows()) return {};
    const std::vector<PaneCell>& line = rows_[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(line.size())) return {};
    return line[static_cast<std::size_t>(column - 1)];
  }

  std::string text(int row, int column, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) console::cp437::appendUtf8(s, at(row, c).glyph);
    return s;
  }

  // A blank shows only its background, so only that is compared: tmux
  // keeps no foreground for a cell erased in the pen's colours.
  bool coloured(int row, int first, int last, PcColours wanted) const {
    for (int col = first; col <= last; ++col) {
      const PaneCell cell = at(row, col);
      const bool same = cell.glyph == U' ' ? cell.background == std::optional{wanted.background}
                                           : cell.colours == std::optional{wanted};
      if (!same) return false;
    }
    return true;
  }

  bool blank(int row) const { return text(row, 1, console::kColumns) == std::string(80, ' '); }

 private:
  std::optional<PcColours> colours() const {
    if (!foreground_ || !background_) return std::nullopt;
    return PcColours{*foreground_, *background_, blink_};
  }

  static char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (; more > 0 && i < s.size(); --more)
      c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return c;
  }

  // Only SGR is expected; anything else is a fault of the capture or of
  // this reading of it.
  std::size_t parseEscape(std::string_view s, std::size_t at) {
    const std::size_t end = s.find('m', at);
    if (s.substr(at, 2) != "\x1b[" || end == std::string_view::npos) {
      throw std::runtime_error("unexpected escape sequence in the capture");
    }
    std::vector<int> params;
    std::stringstream list(std::string(s.substr(at + 2, end - at - 2)));
    for (std::string p; std::getline(list, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
    if (params.empty()) params.push_back(0);
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int p = params[k];
      if (p == 0) {
        foreground_.reset();
        background_.reset();
        blink_ = false;
      } else if (p == 5) {
        blink_ = true;
      } else if (p == 25) {
        blink_ = false;
      } else if (p >= 30 && p <= 37) {
        foreground_ = pcFromAnsi(p - 30, false);
      } else if (p >= 90 && p <= 97) {
        foreground_ = pcFromAnsi(p - 90, true);
      } else if (p == 39) {
        foreground_.reset();
      } else if (p >= 40 && p <= 47) {
        background_ = pcFromAnsi(p - 40, false);
      } else if (p >= 100 && p <= 107) {
        background_ = pcFromAnsi(p - 100, true);
      } else if (p == 49) {
        background_.reset();
      } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
        const int index = params[k + 2];
        std::optional<int> pc;
        if (index < 16) pc = pcFromAnsi(index & 7, index >= 8);
        (p == 38 ? foreground_ : background_) = pc;
        k += 2;
      } else {
        throw std::runtime_error("unexpected SGR parameter " + std::to_string(p));
      }
    }
    return end + 1;
  }

  std::vector<std::vector<PaneCell>> rows_;
  std::optional<int> foreground_;
  std::optional<int> background_;
  bool blink_ = false;
};

// How the pane runs the program.
struct TmuxRun {
  // Inside GNU screen with its defaults for drawing (only its start-up
  // message off, and no detaching when the test's tmux server goes),
  // which erases in the terminal's default colours whatever the pen.
  bool insideScreen = false;
  // Shell commands run in the pane once the program has ended.
  std::string afterwards = {};
  // The window's rows.
  int rows = console::kRows;
};

// A tmux server of the test's own on a private socket, with one detached
// 80x25 session running the program. The program is started through a
// shell that records its exit status and then keeps the pane open, so the
// last screen stays as the program left it.
class TmuxSession {
 public:
  explicit TmuxSession(const TmuxRun& how = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "appgen-tmux-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    directory_ = pattern;
    std::filesystem::create_directory(directory_ / "work");
    std::vector<std::string> program{APPGEN_BINARY};
    if (how.insideScreen) {
      const std::filesystem::path sockets = directory_ / "screen";
      std::filesystem::create_directory(sockets);
      std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
      // With autodetach off, the hang-up of the pane when the tmux server
      // is killed ends screen and the program, instead of leaving both
      // running detached after the test.
      std::ofstream(directory_ / "screenrc") << "startup_message off\nautodetach off\n";
      // -U: the pane is UTF-8 whatever the locale says (none, in a bare
      // environment such as a CI runner's, would make screen take it for
      // ASCII and garble the glyphs).
      program = {"/usr/bin/env", "SCREENDIR=" + sockets.string(),    *findInPath(kScreen), "-U",
                 "-c",           (directory_ / "screenrc").string(), APPGEN_BINARY};
    }
    std::vector<std::string> command{"start-server",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "default-terminal",
                                     std::string(kTerminalType),
                                     ";",
                                     "new-session",
                                     "-d",
                                     "-s",
                                     std::string(kSessionName),
                                     "-x",
                                     "80",
                                     "-y",
                                     std::to_string(how.rows),
                                     "-c",
                                     (directory_ / "work").string(),
                                     "sh",
                                     "-c",
                                     "status=\"$1\"; shift; \"$@\"; echo $? > \"$status\"; " +
                                         how.afterwards + " exec sleep 600",
                                     "sh",
                                     statusPath().string()};
    command.insert(command.end(), program.begin(), program.end());
    const Ran started = tmux(command);
    if (started.status != 0) throw std::runtime_error("tmux new-session: " + started.output);
  }

  ~TmuxSession() {
    tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Key names as send-keys knows them: "Down", "Home", "Escape", "Enter".
  void sendKey(const std::string& name) {
    const Ran sent = tmux({"send-keys", "-t", std::string(kSessionName), name});
    if (sent.status != 0) throw std::runtime_error("tmux send-keys " + name + ": " + sent.output);
  }

  // Text as it stands, typed into the pane.
  void sendText(const std::string& text) {
    if (text.empty()) return;
    const Ran sent = tmux({"send-keys", "-t", std::string(kSessionName), "-l", text});
    if (sent.status != 0) throw std::runtime_error("tmux send-keys -l: " + sent.output);
  }

  // The window, and the pane with it, made `rows` high.
  void resize(int rows) {
    const Ran resized = tmux(
        {"resize-window", "-t", std::string(kSessionName), "-x", "80", "-y", std::to_string(rows)});
    if (resized.status != 0) throw std::runtime_error("tmux resize-window: " + resized.output);
  }

  std::filesystem::path workDirectory() const { return directory_ / "work"; }

  Pane capture() {
    const Ran captured = tmux({"capture-pane", "-p", "-e", "-N", "-t", std::string(kSessionName)});
    if (captured.status != 0) throw std::runtime_error("tmux capture-pane: " + captured.output);
    return Pane(captured.output);
  }

  std::string query(const std::string& format) {
    return tmux({"display-message", "-p", "-t", std::string(kSessionName), format}).output;
  }

  bool waitFor(const std::function<bool(const Pane&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    while (!done(capture())) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }

  std::optional<int> waitExit() {
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    for (;;) {
      std::ifstream in(statusPath());
      std::string line;
      if (in && std::getline(in, line) && !in.eof()) return std::stoi(line);
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

 private:
  std::filesystem::path statusPath() const { return directory_ / "status"; }

  Ran tmux(std::vector<std::string> args) {
    args.insert(args.begin(),
                {*findInPath(kTmux), "-S", (directory_ / "sock").string(), "-f", "/dev/null"});
    return run(args, directory_ / ("tmux-output-" + std::to_string(++calls_)));
  }

  std::filesystem::path directory_;
  int calls_ = 0;
};

bool menuShown(const Pane& pane) {
  return pane.text(kMenuStatusRow, kMenuStatusColumn, static_cast<int>(kMenuStatusText.size())) ==
         kMenuStatusText;
}

// The menu takes keys once its title has made the first step (the poll
// before it drops a key typed while the menu was drawn).
bool menuReady(const Pane& pane) {
  return menuShown(pane) &&
         pane.text(kMenuTitleRow, 1, console::kColumns).find(testing_support::kMenuTitle) !=
             std::string::npos;
}

// The highlight on `row` and every other item plain.
bool highlightOnlyOn(const Pane& pane, int row) {
  for (int item = kMenuArtistRow; item <= kMenuQuitRow; ++item) {
    const PcColours wanted = item == row ? kMenuHighlightColours : kMenuItemColours;
    if (!pane.coloured(item, kMenuHighlightFirstColumn, kMenuHighlightLastColumn, wanted)) {
      return false;
    }
  }
  return true;
}

// The cells of `pane` that do not show `wanted`'s colours (a blank only its
// background), as "row,column" for a message; "" when all do. The title's
// row is compared in its colours only, since the title moves.
std::string cellsInOtherColours(const Pane& pane, const console::Screen& wanted) {
  std::string wrong;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell cell = wanted.at(row, col);
      const PcColours colours{cell.foreground(), cell.background(), false};
      const bool glyphOk =
          row == kMenuTitleRow || pane.at(row, col).glyph == console::cp437::glyph(cell.ch);
      if (!glyphOk || !pane.coloured(row, col, col, colours)) {
        wrong += std::to_string(row) + "," + std::to_string(col) + " ";
      }
    }
  }
  return wrong;
}

// Every cell of rows `first` to `last` blank or not, in the terminal's own
// colours.
bool inDefaultColours(const Pane& pane, int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const PaneCell cell = pane.at(row, col);
      if (cell.colours || cell.background) return false;
    }
  }
  return true;
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!findInPath(kTmux)) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TmuxTest, MenuCellsAndColoursAsTmuxKeepsThem) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.waitFor(menuShown)) << "no menu";
  EXPECT_EQ(tmux.query("#{pane_width}x#{pane_height}"), "80x25\n");
  const Pane pane = tmux.capture();
  ASSERT_EQ(pane.rows(), console::kRows);
  const int statusLast = kMenuStatusColumn + static_cast<int>(kMenuStatusText.size()) - 1;
  EXPECT_TRUE(pane.coloured(kMenuStatusRow, kMenuStatusColumn, statusLast, kMenuStatusColours));
  EXPECT_TRUE(highlightOnlyOn(pane, kMenuArtistRow));
  EXPECT_EQ(pane.text(kMenuArtistRow, kMenuHighlightFirstColumn,
                      static_cast<int>(kMenuArtistLabel.size())),
            kMenuArtistLabel);
}

TEST_F(TmuxTest, KeysAsTmuxSendsThemMoveTheHighlight) {
  struct Step {
    std::string key;
    int row;  // where the highlight is afterwards
  };
  const std::vector<Step> steps = {
      {"Down", kMenuCourierRow}, {"End", kMenuQuitRow},    {"Up", kMenuCoderRow},
      {"Home", kMenuQuitRow},    {"Down", kMenuArtistRow}, {"Up", kMenuQuitRow},
  };
  TmuxSession tmux;
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    tmux.sendKey(step.key);
    ASSERT_TRUE(tmux.waitFor([&](const Pane& p) { return highlightOnlyOn(p, step.row); }))
        << "the highlight is not on row " << step.row;
  }
}

// Key names as send-keys knows them.
struct WayOut {
  const char* name;
  std::vector<std::string> keys;
};

const std::vector<WayOut> kWaysOut = {
    {"Escape", {"Escape"}},
    {"End, Enter", {"End", "Enter"}},
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class TmuxWayOut : public TmuxTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(TmuxWayOut, LeavesTheClosingScreen) {
  TmuxSession tmux;
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  for (const std::string& key : GetParam().keys) tmux.sendKey(key);
  ASSERT_EQ(tmux.waitExit(), std::optional{0});
  const Pane pane = tmux.capture();
  const int uploadLast = kClosingUploadColumn + static_cast<int>(kClosingUploadText.size()) - 1;
  const int creditLast = kClosingCreditColumn + static_cast<int>(kClosingCreditText.size()) - 1;
  EXPECT_EQ(pane.text(kClosingUploadRow, kClosingUploadColumn,
                      static_cast<int>(kClosingUploadText.size())),
            kClosingUploadText);
  EXPECT_TRUE(
      pane.coloured(kClosingUploadRow, kClosingUploadColumn, uploadLast, kClosingUploadColours));
  EXPECT_EQ(pane.text(kClosingCreditRow, kClosingCreditColumn,
                      static_cast<int>(kClosingCreditText.size())),
            kClosingCreditText);
  EXPECT_TRUE(
      pane.coloured(kClosingCreditRow, kClosingCreditColumn, creditLast, kClosingCreditColours));
  EXPECT_TRUE(pane.blank(24));
  EXPECT_TRUE(pane.blank(25));
  EXPECT_FALSE(menuShown(pane));
  // The cursor at the start of row 24, shown again.
  EXPECT_EQ(tmux.query("#{cursor_y} #{cursor_x} #{cursor_flag}"), "23 0 1\n");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, TmuxWayOut, ::testing::ValuesIn(kWaysOut), CaseName());

// GNU screen erases in its default background whatever the pen (its
// default "defbce off"): a blank in a colour must be written, not erased.
TEST_F(TmuxTest, InsideGnuScreenEveryBlankKeepsItsColour) {
  if (!findInPath(kScreen)) GTEST_SKIP() << "GNU screen is not installed";
  TmuxSession tmux({.insideScreen = true});
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  struct Step {
    const char* name;
    std::optional<std::string> key;
    int row;  // where the highlight is afterwards
    int downs;
  };
  const std::vector<Step> steps = {
      {"first frame", std::nullopt, kMenuArtistRow, 0},
      {"after Down", "Down", kMenuCourierRow, 1},
      {"after another Down", "Down", kMenuCourierRow + 1, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.key) tmux.sendKey(*step.key);
    ASSERT_TRUE(tmux.waitFor([&](const Pane& p) { return highlightOnlyOn(p, step.row); }));
    const console::Screen wanted = testing_support::menuScreen(step.downs);
    // The sweep may be drawing while the pane is read: a cell wrong in one
    // capture and right in the next is no fault.
    std::string wrong;
    EXPECT_TRUE(tmux.waitFor([&](const Pane& p) {
      wrong = cellsInOtherColours(p, wanted);
      return wrong.empty();
    })) << "cells in other colours: "
        << wrong;
  }
}

TEST_F(TmuxTest, TheShellGoesOnInItsOwnColoursBelowTheClosingScreen) {
  TmuxSession tmux({.afterwards = "printf '" + std::string(kShellText) + "\\n';"});
  ASSERT_TRUE(tmux.waitFor(menuReady)) << "no menu";
  tmux.sendKey("Escape");
  ASSERT_EQ(tmux.waitExit(), std::optional{0});
  ASSERT_TRUE(tmux.waitFor([](const Pane& p) {
    return p.text(kShellRow, 1, static_cast<int>(kShellText.size())) == kShellText;
  }));
  const Pane pane = tmux.capture();
  EXPECT_TRUE(inDefaultColours(pane, kShellRow, console::kRows));
  // The closing screen above keeps its colours.
  const int creditLast = kClosingCreditColumn + static_cast<int>(kClosingCreditText.size()) - 1;
  EXPECT_TRUE(
      pane.coloured(kClosingCreditRow, kClosingCreditColumn, creditLast, kClosingCreditColours));
}

// A terminal of 80x24, as most open: the menu shows its rows 2-25 and
// sweeps, a form its rows 1-24 and takes its answers, and a resize to 80x25
// and back in the middle of the form shows the right rows each time; the
// file is the one the full screen writes.
TEST_F(TmuxTest, On80x24TheMenuTheFormAndTheClosingScreenShowTheirRows) {
  TmuxRun how;
  how.rows = console::kRows - 1;
  TmuxSession tmux(how);
  // The menu's rows 2-25 on the pane's 1-24.
  const auto menuIn24Rows = [](const Pane& p) {
    return p.text(kMenuStatusRow - 1, kMenuStatusColumn,
                  static_cast<int>(kMenuStatusText.size())) == kMenuStatusText &&
           p.text(kMenuTitleRow - 1, 1, console::kColumns).find(testing_support::kMenuTitle) !=
               std::string::npos &&
           p.text(console::kRows - 1, 8, 3) == "App";  // the credits' row 25
  };
  ASSERT_TRUE(tmux.waitFor(menuIn24Rows)) << "no menu in 24 rows";
  EXPECT_EQ(tmux.query("#{pane_width}x#{pane_height}"), "80x24\n");
  const std::string firstTitleRow = tmux.capture().text(kMenuTitleRow - 1, 1, console::kColumns);
  ASSERT_TRUE(tmux.waitFor([&](const Pane& p) {
    return p.text(kMenuTitleRow - 1, 1, console::kColumns) != firstTitleRow;
  })) << "the title does not sweep";

  tmux.sendKey("Down");
  tmux.sendKey("Enter");
  const auto questionOnRow12 = [](const Pane& p) {
    return p.text(testing_support::kFormQuestionRow, testing_support::kFormQuestionColumn,
                  static_cast<int>(testing_support::kFormHandleQuestion.size())) ==
           testing_support::kFormHandleQuestion;
  };
  ASSERT_TRUE(tmux.waitFor(questionOnRow12)) << "no question on row 12 of 24";
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  const std::size_t half = answers.size() / 2;
  for (std::size_t k = 0; k < answers.size(); ++k) {
    if (k == half) {
      // Mid-form: the whole screen at 25 rows, then its rows 1-24 again,
      // the form's picture at the top each time.
      for (const int rows : {console::kRows, console::kRows - 1}) {
        SCOPED_TRACE(rows);
        tmux.resize(rows);
        ASSERT_TRUE(tmux.waitFor([&](const Pane& p) {
          return p.rows() == rows && p.text(8, 1, 3) == "\u2500\u2500\u2500";  // the rule
        })) << "the form did not come back at "
            << rows << " rows";
      }
    }
    tmux.sendText(answers[k]);
    tmux.sendKey("Enter");
  }
  ASSERT_TRUE(tmux.waitFor(menuIn24Rows)) << "no menu after the form";
  std::ifstream written(tmux.workDirectory() / "CO-ZPH.APP", std::ios::binary);
  std::ifstream expected(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture,
                         std::ios::binary);
  ASSERT_TRUE(written) << "no application file";
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            std::string(std::istreambuf_iterator<char>(expected), {}));

  tmux.sendKey("Escape");
  ASSERT_EQ(tmux.waitExit(), std::optional{0});
  const Pane closing = tmux.capture();
  EXPECT_EQ(closing.text(kClosingUploadRow, testing_support::kClosingUploadColumn,
                         static_cast<int>(testing_support::kClosingUploadText.size())),
            testing_support::kClosingUploadText);
  EXPECT_EQ(closing.text(kClosingCreditRow, kClosingCreditColumn,
                         static_cast<int>(kClosingCreditText.size())),
            kClosingCreditText);
}

}  // namespace
