// appgen.exe under wine inside tmux, a terminal that wine's console draws
// into: the menu's cells and colours beside the POSIX program's, a Courier
// form typed through keys, Ctrl+C in a question, and Home and End as wine
// reads them from tmux (only from ESC [ H and ESC [ F).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"

extern char** environ;

namespace {

using testing_support::kFormHandleQuestion;
using testing_support::kMenuArtistRow;
using testing_support::kMenuCoderRow;
using testing_support::kMenuCourierRow;
using testing_support::kMenuHighlightColours;
using testing_support::kMenuHighlightFirstColumn;
using testing_support::kMenuHighlightLastColumn;
using testing_support::kMenuQuitRow;
using testing_support::kMenuStatusColumn;
using testing_support::kMenuStatusRow;
using testing_support::kMenuStatusText;
using testing_support::kMenuTitle;
using testing_support::kMenuTitleRow;
using namespace std::chrono_literals;

// Waits are for slow machines and wine's start: each ends as soon as its
// condition holds.
constexpr auto kScreenWait = 30s;
constexpr auto kPollInterval = 50ms;
constexpr auto kTypingPause = 50ms;
constexpr auto kKeyRepeat = 500ms;

constexpr std::string_view kBreak = "*Break*";
constexpr const char* kCourierFile = "CO-ZPH.APP";

// The terminal's default colours, as the PC's: light gray on black.
constexpr int kDefaultForeground = console::colour::kLightGray;
constexpr int kDefaultBackground = console::colour::kBlack;
constexpr int kLightGray = console::colour::kLightGray;

// ANSI colour numbers are RGB bits; PC colour numbers are IRGB, blue first.
int pcFromAnsi(int ansi, bool bright) {
  return ((ansi & 1) ? 4 : 0) | (ansi & 2) | ((ansi & 4) ? 1 : 0) | (bright ? 8 : 0);
}

struct PaneCell {
  char32_t glyph = U' ';
  int foreground = kDefaultForeground;
  int background = kDefaultBackground;
  bool defaultBackground = true;  // drawn in the terminal's own background
};

// The pane as capture-pane -e prints it: glyphs in UTF-8 and SGR wherever
// the colours change. Default colours are the PC's light gray on black;
// colours given directly (38;2 and 48;2) are read as the CGA colour they
// are nearest to, so either way of writing a colour compares alike.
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
        rows_.back().push_back(
            PaneCell{decodeUtf8(captured, i), foreground_, background_, defaultBackground_});
      }
    }
  }

  PaneCell at(int row, int column) const {
    if (row < 1 || row > static_cast<int>(rows_.size())) return {};
    const std::vector<PaneCell>& line = rows_[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(line.size())) return {};
    return line[static_cast<std::size_t>(column - 1)];
  }

  std::string text(int row, int column, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) console::cp437::appendUtf8(s, at(row, c).glyph);
    return s;
  }

  std::string row(int r) const { return text(r, 1, console::kColumns); }

  bool contains(std::string_view wanted) const {
    for (int r = 1; r <= console::kRows; ++r) {
      if (row(r).find(wanted) != std::string::npos) return true;
    }
    return false;
  }

  // Whether a cell of wine's console (this pane) shows what the POSIX
  // program's does. A blank shows only its background, so only that is
  // compared; and wine's console draws some blanks in light gray on light
  // gray with the terminal's own colours (its attributes are right: the
  // host's tests read them back), so such a blank matches either.
  bool sameCell(int r, int c, const Pane& posix) const {
    const PaneCell a = at(r, c);
    const PaneCell b = posix.at(r, c);
    if (a.glyph != b.glyph) return false;
    if (a.glyph == U' ') {
      return a.background == b.background ||
             (a.defaultBackground && b.background == kLightGray && b.glyph == U' ');
    }
    return a.background == b.background && a.foreground == b.foreground;
  }

  bool coloured(int r, int first, int last, int foreground, int background) const {
    for (int c = first; c <= last; ++c) {
      const PaneCell cell = at(r, c);
      if (cell.background != background) return false;
      if (cell.glyph != U' ' && cell.foreground != foreground) return false;
    }
    return true;
  }

 private:
  static char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (; more > 0 && i < s.size(); --more) {
      c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return c;
  }

  static int nearestCga(int r, int g, int b) {
    static constexpr int kCga[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
      const int d = (kCga[i][0] - r) * (kCga[i][0] - r) + (kCga[i][1] - g) * (kCga[i][1] - g) +
                    (kCga[i][2] - b) * (kCga[i][2] - b);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return best;
  }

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
        foreground_ = kDefaultForeground;
        background_ = kDefaultBackground;
        defaultBackground_ = true;
      } else if (p >= 30 && p <= 37) {
        foreground_ = pcFromAnsi(p - 30, false);
      } else if (p >= 90 && p <= 97) {
        foreground_ = pcFromAnsi(p - 90, true);
      } else if (p == 39) {
        foreground_ = kDefaultForeground;
      } else if (p >= 40 && p <= 47) {
        background_ = pcFromAnsi(p - 40, false);
        defaultBackground_ = false;
      } else if (p >= 100 && p <= 107) {
        background_ = pcFromAnsi(p - 100, true);
        defaultBackground_ = false;
      } else if (p == 49) {
        background_ = kDefaultBackground;
        defaultBackground_ = true;
      } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
        const int index = params[k + 2];
        const int pc = index < 16 ? pcFromAnsi(index & 7, index >= 8) : kDefaultForeground;
        (p == 38 ? foreground_ : background_) = pc;
        if (p == 48) defaultBackground_ = false;
        k += 2;
      } else if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
        const int pc = nearestCga(params[k + 2], params[k + 3], params[k + 4]);
        (p == 38 ? foreground_ : background_) = pc;
        if (p == 48) defaultBackground_ = false;
        k += 4;
      }
      // Other attributes (bold, blink) are no colour and are passed over.
    }
    return end + 1;
  }

  std::vector<std::vector<PaneCell>> rows_;
  int foreground_ = kDefaultForeground;
  int background_ = kDefaultBackground;
  bool defaultBackground_ = true;
};

struct Ran {
  int status = -1;
  std::string output;
};

// Runs a program to its end, its output through a file: a tmux client that
// starts the server leaves the server holding its output open, and a pipe
// would never reach its end.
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
  // A server of our own, even when the tests themselves run inside tmux.
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, 5) != "TMUX=") env.push_back(*e);
  }
  env.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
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

// A directory of the test's own under the temporary directory, removed
// with all it holds when the test is over.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "appgen-wine-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A tmux server of the test's own, one detached 80x25 session running the
// program through a shell that records its exit status and keeps the pane.
// The shell is bash: wine leaves the terminal's Ctrl+C a signal (and turns
// it into a control event for the program), and bash, unlike dash, goes on
// when its child did not die of it.
class TmuxSession {
 public:
  explicit TmuxSession(std::vector<std::string> program, int rows = console::kRows) {
    std::filesystem::create_directory(workDirectory());
    std::vector<std::string> args{"new-session",
                                  "-d",
                                  "-s",
                                  "app",
                                  "-x",
                                  "80",
                                  "-y",
                                  std::to_string(rows),
                                  "-c",
                                  workDirectory().string(),
                                  "bash",
                                  "-c",
                                  "\"$0\" \"$@\"; echo $? > \"$STATUS\"; exec sleep 600"};
    args.insert(args.end(), program.begin(), program.end());
    args.insert(args.begin() + 1, {"-e", "STATUS=" + statusPath().string()});
    const Ran started = tmux(args);
    if (started.status != 0) throw std::runtime_error("tmux new-session: " + started.output);
  }
  ~TmuxSession() { tmux({"kill-server"}); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::filesystem::path workDirectory() const { return directory_.path() / "work"; }

  // Key names as send-keys knows them: "Down", "Enter", "C-c".
  void key(const std::string& name) { check(tmux({"send-keys", "-t", "app", name}), name); }
  void literal(const std::string& text) {
    check(tmux({"send-keys", "-t", "app", "-l", text}), text);
  }
  // Raw bytes, as hexadecimal pairs.
  void bytes(const std::vector<std::string>& hex) {
    std::vector<std::string> args{"send-keys", "-t", "app", "-H"};
    args.insert(args.end(), hex.begin(), hex.end());
    check(tmux(args), "bytes");
  }

  Pane capture() {
    const Ran captured = tmux({"capture-pane", "-p", "-e", "-N", "-t", "app"});
    if (captured.status != 0) throw std::runtime_error("tmux capture-pane: " + captured.output);
    return Pane(captured.output);
  }

  bool waitFor(const std::function<bool(const Pane&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    while (!done(capture())) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }

  std::optional<int> waitExit() { return waitExitWithin(kScreenWait); }

  std::optional<int> waitExitWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      std::ifstream in(statusPath());
      std::string line;
      if (in && std::getline(in, line) && !in.eof()) return std::stoi(line);
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(kPollInterval);
    }
  }

 private:
  std::filesystem::path statusPath() const { return directory_.path() / "status"; }

  static void check(const Ran& ran, const std::string& what) {
    if (ran.status != 0) throw std::runtime_error("tmux send-keys " + what + ": " + ran.output);
  }

  Ran tmux(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"tmux", "-S", (directory_.path() / "sock").string(), "-f", "/dev/null"});
    return run(args, directory_.path() / ("tmux-output-" + std::to_string(++calls_)));
  }

  TemporaryDirectory directory_;
  int calls_ = 0;
};

std::vector<std::string> windowsProgram() {
  return {APPGEN_WINE_RUN, APPGEN_WINDOWS_PROGRAM};
}

std::vector<std::string> posixProgram() {
  return {APPGEN_BINARY};
}

bool menuShown(const Pane& pane) {
  return pane.text(kMenuStatusRow, kMenuStatusColumn, static_cast<int>(kMenuStatusText.size())) ==
         kMenuStatusText;
}

// The menu takes keys once the title has made its first step.
bool menuReady(const Pane& pane) {
  return menuShown(pane) && pane.row(kMenuTitleRow).find(kMenuTitle) != std::string::npos;
}

bool highlightOn(const Pane& pane, int row) {
  return pane.coloured(row, kMenuHighlightFirstColumn, kMenuHighlightLastColumn,
                       kMenuHighlightColours.foreground, kMenuHighlightColours.background);
}

TEST(WineEndToEnd, TheMenuHasThePosixProgramsCellsAndColours) {
  TmuxSession windows(windowsProgram());
  TmuxSession posix(posixProgram());
  ASSERT_TRUE(windows.waitFor(menuReady)) << "no menu from appgen.exe";
  ASSERT_TRUE(posix.waitFor(menuReady)) << "no menu from appgen";
  const Pane a = windows.capture();
  const Pane b = posix.capture();
  int differing = 0;
  std::string first;
  for (int row = 1; row <= console::kRows; ++row) {
    if (row == kMenuTitleRow) continue;  // the title sweeps on its own time
    for (int col = 1; col <= console::kColumns; ++col) {
      if (a.sameCell(row, col, b)) continue;
      if (differing++ == 0) {
        const PaneCell x = a.at(row, col);
        const PaneCell y = b.at(row, col);
        first = "row " + std::to_string(row) + ", column " + std::to_string(col) + ": U+" +
                std::to_string(static_cast<unsigned>(x.glyph)) + " " +
                std::to_string(x.foreground) + "/" + std::to_string(x.background) + " against U+" +
                std::to_string(static_cast<unsigned>(y.glyph)) + " " +
                std::to_string(y.foreground) + "/" + std::to_string(y.background);
      }
    }
  }
  EXPECT_EQ(differing, 0) << "first: " << first;
  EXPECT_TRUE(highlightOn(a, kMenuArtistRow));
}

// In a window of 24 rows, as most terminals open, both programs show the
// menu's rows 2-25: the same cells, the status line one row up.
TEST(WineEndToEnd, AtTwentyFourRowsTheMenuHasThePosixProgramsCells) {
  constexpr int kShortRows = console::kRows - 1;
  const auto shortMenuReady = [](const Pane& p) {
    return p.text(kMenuStatusRow - 1, kMenuStatusColumn,
                  static_cast<int>(kMenuStatusText.size())) == kMenuStatusText &&
           p.row(kMenuTitleRow - 1).find(kMenuTitle) != std::string::npos;
  };
  TmuxSession windows(windowsProgram(), kShortRows);
  TmuxSession posix(posixProgram(), kShortRows);
  ASSERT_TRUE(windows.waitFor(shortMenuReady)) << "no 24-row menu from appgen.exe";
  ASSERT_TRUE(posix.waitFor(shortMenuReady)) << "no 24-row menu from appgen";
  const Pane a = windows.capture();
  const Pane b = posix.capture();
  int differing = 0;
  for (int row = 1; row <= kShortRows; ++row) {
    if (row == kMenuTitleRow - 1) continue;  // the title sweeps on its own time
    for (int col = 1; col <= console::kColumns; ++col) {
      if (!a.sameCell(row, col, b)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(highlightOn(a, kMenuArtistRow - 1));
  windows.key("Escape");
  EXPECT_EQ(windows.waitExit(), std::optional{console::kExitNormal});
}

TEST(WineEndToEnd, HomeAndEndComeFromTheirXtermSpellings) {
  struct Step {
    std::vector<std::string> bytes;
    int row;  // where the highlight is afterwards
  };
  const std::vector<Step> steps{
      {{"1b", "5b", "42"}, kMenuCourierRow},  // Down, ESC [ B
      {{"1b", "5b", "48"}, kMenuQuitRow},     // Home, ESC [ H
      {{"1b", "5b", "41"}, kMenuCoderRow},    // Up, ESC [ A
      {{"1b", "5b", "46"}, kMenuQuitRow},     // End, ESC [ F
  };
  TmuxSession windows(windowsProgram());
  ASSERT_TRUE(windows.waitFor(menuReady)) << "no menu";
  for (const Step& step : steps) {
    windows.bytes(step.bytes);
    ASSERT_TRUE(windows.waitFor([&](const Pane& p) { return highlightOn(p, step.row); }))
        << "the highlight is not on row " << step.row;
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Courier file the hand-written fixture says the answers make.
std::string courierFixture() {
  return readFile(std::filesystem::path(APPGEN_FIXTURES) / testing_support::kCourierFixture);
}

TEST(WineEndToEnd, ACourierFormTypedThroughKeysLeavesTheExactFile) {
  TmuxSession windows(windowsProgram());
  ASSERT_TRUE(windows.waitFor(menuReady)) << "no menu";
  windows.key("Down");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return highlightOn(p, kMenuCourierRow); }));
  windows.key("Enter");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains(kFormHandleQuestion); }));
  for (const std::string& answer : testing_support::kCourierAnswers) {
    if (!answer.empty()) windows.literal(answer);
    windows.key("Enter");
    std::this_thread::sleep_for(kTypingPause);
  }
  ASSERT_TRUE(windows.waitFor(menuReady)) << "the menu did not come back";
  windows.key("Escape");
  ASSERT_EQ(windows.waitExit(), std::optional{console::kExitNormal});
  EXPECT_EQ(readFile(windows.workDirectory() / kCourierFile), courierFixture());
}

TEST(WineEndToEnd, CtrlCInAQuestionEndsWithBreakAndWritesNothing) {
  TmuxSession windows(windowsProgram());
  ASSERT_TRUE(windows.waitFor(menuReady)) << "no menu";
  windows.key("Enter");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains(kFormHandleQuestion); }));
  windows.literal("ab");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains("Handle:  ab"); }));
  windows.key("C-c");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains(kBreak); }));
  // "Hit any key to return to system": keys typed during the report's
  // pause are discarded, so one is typed until the program ends.
  std::optional<int> status;
  for (auto deadline = std::chrono::steady_clock::now() + kScreenWait;
       !status && std::chrono::steady_clock::now() < deadline;) {
    windows.key("x");
    status = windows.waitExitWithin(kKeyRepeat);
  }
  EXPECT_EQ(status, std::optional{console::kExitBreak});
  EXPECT_TRUE(std::filesystem::is_empty(windows.workDirectory()));
}

// appgen.exe run under wine in `directory` with `options`, its standard
// input the file "input" holding `input` and its standard output the file
// `output` ("output.log" unless told): no console at all.
Ran runWithFiles(const std::filesystem::path& directory, const std::string& input,
                 const std::string& options = "", const std::string& output = "output.log") {
  {
    std::ofstream out(directory / "input", std::ios::binary);
    out << input;
  }
  return run({"bash", "-c", "cd \"$0\" && exec \"$1\" \"$2\" $3 < input > \"$4\"",
              directory.string(), APPGEN_WINE_RUN, APPGEN_WINDOWS_PROGRAM, options, output},
             directory / "errors.log");
}

// The scripted form of the README: keys decoded from the bytes of a file.
TEST(WineEndToEnd, AScriptedCourierFormFromAFileLeavesTheExactFile) {
  TemporaryDirectory directory;
  std::string keys = "x\x1b[B\r";  // spare key, Down, Enter
  for (const std::string& answer : testing_support::kCourierAnswers) keys += answer + "\r";
  keys += "x\x1b";  // spare key, Escape
  const Ran ran = runWithFiles(directory.path(), keys);
  EXPECT_EQ(ran.status, console::kExitNormal) << ran.output;
  EXPECT_EQ(readFile(directory.path() / kCourierFile), courierFixture());
  // The screens went to the file as VT bytes: the closing screen's text.
  EXPECT_NE(readFile(directory.path() / "output.log").find("Please upload your Application"),
            std::string::npos);
}

// A screen that cannot be written ends the program as on POSIX: status 1,
// the cause on standard error, no application for the form under way.
TEST(WineEndToEnd, AScreenToAFullDeviceEndsAtOnceWithItsCause) {
  TemporaryDirectory directory;
  std::string keys = "x\x1b[B\r";
  for (const std::string& answer : testing_support::kCourierAnswers) keys += answer + "\r";
  const Ran ran = runWithFiles(directory.path(), keys, "", "/dev/full");
  EXPECT_EQ(ran.status, console::kExitFatal);
  // Standard error is a text stream: the line ends as Windows lines do.
  EXPECT_EQ(readFile(directory.path() / "errors.log"),
            "appgen: the screen cannot be written: No space left on device\r\n");
  EXPECT_FALSE(std::filesystem::exists(directory.path() / kCourierFile));
}

// The SGR parameters of every ESC [ ... m in `bytes`.
std::vector<int> sgrParameters(const std::string& bytes) {
  std::vector<int> parameters;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::stringstream list(bytes.substr(at + 2, end - at - 2));
    for (std::string p; std::getline(list, p, ';');)
      parameters.push_back(p.empty() ? 0 : std::stoi(p));
  }
  return parameters;
}

// NO_COLOR set and not empty: no colour, the looks in bold, dim and
// reverse, as on POSIX.
TEST(WineEndToEnd, NoColorDrawsTheMenuWithoutColour) {
  TemporaryDirectory directory;
  {
    std::ofstream out(directory.path() / "input", std::ios::binary);
    out << "x\x1b";  // spare key, Escape
  }
  const Ran ran =
      run({"bash", "-c", "cd \"$0\" && NO_COLOR=1 exec \"$1\" \"$2\" < input > output.log",
           directory.path().string(), APPGEN_WINE_RUN, APPGEN_WINDOWS_PROGRAM},
          directory.path() / "errors.log");
  EXPECT_EQ(ran.status, console::kExitNormal) << ran.output;
  const std::vector<int> parameters = sgrParameters(readFile(directory.path() / "output.log"));
  ASSERT_FALSE(parameters.empty());
  for (const int p : parameters) {
    const bool colour = (p >= 30 && p <= 38) || (p >= 40 && p <= 48) || (p >= 90 && p <= 97) ||
                        (p >= 100 && p <= 107);
    EXPECT_FALSE(colour) << "SGR " << p;
  }
  EXPECT_NE(std::find(parameters.begin(), parameters.end(), 7), parameters.end())
      << "the highlight is not reversed";
}

// Plain mode from a file: the menu's choice, then the answers, one a line.
TEST(WineEndToEnd, PlainModeFromAFileLeavesTheExactFile) {
  TemporaryDirectory directory;
  std::string lines = "2\n";  // Courier
  for (const std::string& answer : testing_support::kCourierAnswers) lines += answer + "\n";
  lines += "5\n";  // Quit
  const Ran ran = runWithFiles(directory.path(), lines, "--plain");
  EXPECT_EQ(ran.status, console::kExitNormal) << ran.output;
  EXPECT_EQ(readFile(directory.path() / kCourierFile), courierFixture());
  // What it wrote has the line ends of Windows: each LF after a CR.
  const std::string output = readFile(directory.path() / "output.log");
  EXPECT_NE(output.find("Choose 1 to 5:"), std::string::npos);
  std::size_t lineEnds = 0;
  for (std::size_t at = output.find('\n'); at != std::string::npos;
       at = output.find('\n', at + 1), ++lineEnds) {
    ASSERT_TRUE(at > 0 && output[at - 1] == '\r') << "a bare LF at byte " << at;
  }
  EXPECT_GT(lineEnds, 0u);
}

// Plain mode on wine's console: the console's own line editing, and Ctrl+C,
// which wine's console does not let end the read by itself.
TEST(WineEndToEnd, CtrlCInAPlainQuestionEndsWithBreak) {
  std::vector<std::string> program = windowsProgram();
  program.push_back("--plain");
  TmuxSession windows(program);
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains("Choose 1 to 5:"); }));
  windows.literal("1");
  windows.key("Enter");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains("Handle:"); }));
  windows.literal("ab");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return p.contains("ab"); }));
  windows.key("C-c");
  EXPECT_EQ(windows.waitExit(), std::optional{console::kExitBreak});
  EXPECT_TRUE(windows.capture().contains(kBreak));
  EXPECT_TRUE(std::filesystem::is_empty(windows.workDirectory()));
}

}  // namespace
