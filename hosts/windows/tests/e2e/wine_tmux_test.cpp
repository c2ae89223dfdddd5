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
#include "console/render.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "console/timed_host.hpp"
#include "program/options.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/temporary_directory.hpp"
#include "support/tmux_pane.hpp"
#include "support/vterm_screen.hpp"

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

using testing_support::tmux::Pane;
using testing_support::tmux::PaneCell;
using testing_support::tmux::Ran;
using testing_support::tmux::run;

// A cell's colours as the PC's; the terminal's own colours are light gray
// on black.
int foregroundOf(const PaneCell& cell) {
  return cell.foreground.value_or(kDefaultForeground);
}
int backgroundOf(const PaneCell& cell) {
  return cell.background.value_or(kDefaultBackground);
}

// Whether a cell of wine's console (`windows`) shows what the POSIX
// program's does. A blank shows only its background, so only that is
// compared; and wine's console draws some blanks in light gray on light
// gray with the terminal's own colours (its attributes are right: the
// host's tests read them back), so such a blank matches either.
bool sameCell(const Pane& windows, int r, int c, const Pane& posix) {
  const PaneCell a = windows.at(r, c);
  const PaneCell b = posix.at(r, c);
  if (a.glyph != b.glyph) return false;
  if (a.glyph == U' ') {
    return backgroundOf(a) == backgroundOf(b) ||
           (!a.background && backgroundOf(b) == kLightGray && b.glyph == U' ');
  }
  return backgroundOf(a) == backgroundOf(b) && foregroundOf(a) == foregroundOf(b);
}

bool coloured(const Pane& pane, int r, int first, int last, int foreground, int background) {
  for (int c = first; c <= last; ++c) {
    const PaneCell cell = pane.at(r, c);
    if (backgroundOf(cell) != background) return false;
    if (cell.glyph != U' ' && foregroundOf(cell) != foreground) return false;
  }
  return true;
}

// A directory of the test's own, removed with all it holds when the test is
// over.
class TemporaryDirectory : public testing_support::TemporaryDirectory {
 public:
  TemporaryDirectory() : testing_support::TemporaryDirectory("appgen-wine-") {}
};

testing_support::tmux::SessionOptions throughBash(int rows) {
  testing_support::tmux::SessionOptions options;
  options.shell = "bash";
  options.rows = rows;
  options.wait = kScreenWait;
  options.pollInterval = kPollInterval;
  return options;
}

// The program in a tmux pane of 80 columns, through bash: wine leaves the
// terminal's Ctrl+C a signal (and turns it into a control event for the
// program), and bash, unlike dash, goes on when its child did not die of it.
class TmuxSession : public testing_support::tmux::Session {
 public:
  explicit TmuxSession(const std::vector<std::string>& program, int rows = console::kRows)
      : Session(program, throughBash(rows)) {}
};

// Drawn in cells: wine's console interprets no VT sequences (the VT way is
// judged through the fake console, below).
std::vector<std::string> windowsProgram() {
  return {APPGEN_WINE_RUN, APPGEN_WINDOWS_PROGRAM, "--console=cells"};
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
  return coloured(pane, row, kMenuHighlightFirstColumn, kMenuHighlightLastColumn,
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
      if (sameCell(a, row, col, b)) continue;
      if (differing++ == 0) {
        const PaneCell x = a.at(row, col);
        const PaneCell y = b.at(row, col);
        first = "row " + std::to_string(row) + ", column " + std::to_string(col) + ": U+" +
                std::to_string(static_cast<unsigned>(x.glyph)) + " " +
                std::to_string(foregroundOf(x)) + "/" + std::to_string(backgroundOf(x)) +
                " against U+" + std::to_string(static_cast<unsigned>(y.glyph)) + " " +
                std::to_string(foregroundOf(y)) + "/" + std::to_string(backgroundOf(y));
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
      if (!sameCell(a, row, col, b)) ++differing;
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

// Into a spool: the file of that name stays as it was, the form gets the
// next name and a line in the log; a spool that cannot be entered is one
// line and status 1, before anything is drawn.
TEST(WineEndToEnd, IntoASpoolNoApplicationIsReplaced) {
  TemporaryDirectory directory;
  const std::filesystem::path spool = directory.path() / "spool";
  std::filesystem::create_directory(spool);
  const std::string earlier = "an earlier candidate's application\r\n";
  {
    std::ofstream out(spool / kCourierFile, std::ios::binary);
    out << earlier;
  }
  std::string lines = "2\n";  // Courier
  for (const std::string& answer : testing_support::kCourierAnswers) lines += answer + "\n";
  lines += "5\n";  // Quit
  const Ran ran = runWithFiles(directory.path(), lines, "--plain --spool=spool");
  EXPECT_EQ(ran.status, console::kExitNormal) << ran.output;
  EXPECT_EQ(readFile(spool / kCourierFile), earlier);
  EXPECT_EQ(readFile(spool / "CO-ZPH01.APP"), courierFixture());
  const std::string log = readFile(spool / "appgen.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(" kind=Courier file=\"CO-ZPH01.APP\"\n"), std::string::npos) << log;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(spool),
                          std::filesystem::directory_iterator()),
            3)
      << "a temporary file was left";

  const Ran missing = runWithFiles(directory.path(), lines, "--plain --spool=nowhere");
  EXPECT_EQ(missing.status, 1);
  const std::string errors = readFile(directory.path() / "errors.log");
  EXPECT_TRUE(errors.starts_with("appgen: cannot use the spool nowhere: ")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_TRUE(readFile(directory.path() / "output.log").empty());
}

// door32.sys of a caller on standard input and output (comm type 0,
// handle -1), with `comm` and `handle` and `emulation` as told.
std::string door32(const std::string& comm = "0", const std::string& handle = "-1",
                   const std::string& emulation = "1") {
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  return comm + "\r\n" + handle + "\r\n38400\r\nTest BBS 1.0\r\n17\r\n" + answers[1] + "\r\n" +
         answers[0] + "\r\n50\r\n45\r\n" + emulation + "\r\n3\r\n";
}

// A directory of a door's test: door32.sys of a caller on standard input
// and output, and an empty spool beside it.
struct DoorDirectory : TemporaryDirectory {
  DoorDirectory() {
    std::ofstream(path() / "door32.sys", std::ios::binary) << door32();
    std::filesystem::create_directory(spool);
  }
  std::filesystem::path spool = path() / "spool";
};

// A door on standard input and output: the handle and real name stand
// typed (Enter takes them), the screens go out in CP437, the form lands in
// the spool with its log line; a caller who hangs up mid-form leaves
// nothing behind.
TEST(WineEndToEnd, ADoorsCallerFillsAFormIntoTheSpoolWithTheHandleTyped) {
  const DoorDirectory directory;
  const std::filesystem::path& spool = directory.spool;
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  std::string keys = "x\x1b[B\r\r\r";  // spare key, Down, Enter; the two typed answers
  for (std::size_t i = 2; i < answers.size(); ++i) keys += answers[i] + "\r";
  keys += "x\x1b";  // spare key, Escape
  const Ran ran = runWithFiles(directory.path(), keys, "--door=door32.sys --spool=spool");
  EXPECT_EQ(ran.status, console::kExitNormal) << ran.output;
  EXPECT_EQ(readFile(spool / kCourierFile), courierFixture());
  const std::string log = readFile(spool / "appgen.log");
  EXPECT_NE(log.find(" node=\"3\" user=\"co Courier\" kind=Courier file=\"CO-ZPH.APP\"\n"),
            std::string::npos)
      << log;
  const std::string shown = readFile(directory.path() / "output.log");
  EXPECT_NE(shown.find("Please upload your Application"), std::string::npos);
  // The picture's full blocks as CP437 bytes, not as UTF-8.
  EXPECT_NE(shown.find('\xDB'), std::string::npos) << "no CP437 block";
  EXPECT_EQ(shown.find("\xE2\x96\x88"), std::string::npos) << "UTF-8 to a CP437 caller";

  // Hung up in the fifth question: nothing written, no temporary left.
  std::filesystem::remove_all(spool);
  std::filesystem::create_directory(spool);
  std::string cut = "x\x1b[B\r\r\r";
  for (std::size_t i = 2; i < 4; ++i) cut += answers[i] + "\r";
  const Ran hungUp = runWithFiles(directory.path(), cut, "--door=door32.sys --spool=spool");
  EXPECT_EQ(hungUp.status, console::kExitFatal);
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// appgen.exe run under wine in `directory` with `options`, its standard
// input a pipe of this system that holds `keys` and, unless `hangUp`,
// stays open until the program has ended; standard output "output.log".
// Wine does not let a Windows program look into such a pipe
// (PeekNamedPipe), so this is the host's other way to read one.
Ran runWithPipe(const std::filesystem::path& directory, const std::string& keys,
                const std::string& options, bool hangUp) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  const ssize_t written = write(pipeEnds[1], keys.data(), keys.size());
  if (written != static_cast<ssize_t>(keys.size())) throw std::runtime_error("write");
  if (hangUp) close(pipeEnds[1]);
  // Only the read end goes to the program: the write end stays the test's.
  std::string command = "cd \"$0\" && exec \"$1\" \"$2\" $3 <&" + std::to_string(pipeEnds[0]);
  if (!hangUp) command += " " + std::to_string(pipeEnds[1]) + ">&-";
  const Ran ran = run({"bash", "-c", command + " > output.log", directory.string(), APPGEN_WINE_RUN,
                       APPGEN_WINDOWS_PROGRAM, options},
                      directory / "errors.log");
  close(pipeEnds[0]);
  if (!hangUp) close(pipeEnds[1]);
  return ran;
}

// A door on a pipe: the keys as they come, the form into the spool; a
// caller who hangs up, or stops typing and is ended after --idle, leaves
// nothing written.
TEST(WineEndToEnd, ADoorOnAPipeTakesItsKeysAndEndsAnIdleCaller) {
  const DoorDirectory directory;
  const std::filesystem::path& spool = directory.spool;
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  std::string keys = "x\x1b[B\r\r\r";
  for (std::size_t i = 2; i < answers.size(); ++i) keys += answers[i] + "\r";
  keys += "x\x1b";
  const Ran filled = runWithPipe(directory.path(), keys, "--door=door32.sys --spool=spool", true);
  EXPECT_EQ(filled.status, console::kExitNormal) << filled.output;
  EXPECT_EQ(readFile(spool / kCourierFile), courierFixture());

  // Hung up in the fourth question: the end of input, nothing written.
  std::filesystem::remove_all(spool);
  std::filesystem::create_directory(spool);
  const Ran hungUp = runWithPipe(directory.path(), "x\x1b[B\r\r\r" + answers[2] + "\r",
                                 "--door=door32.sys --spool=spool", true);
  EXPECT_EQ(hungUp.status, console::kExitFatal) << hungUp.output;
  EXPECT_TRUE(std::filesystem::is_empty(spool));

  const Ran idle = runWithPipe(directory.path(), "x\x1b[B\r\r\r" + answers[2] + "\r",
                               "--door=door32.sys --spool=spool --idle=0.05", false);
  EXPECT_EQ(idle.status, console::kExitSessionOver) << idle.output;
  const std::string shown = readFile(directory.path() / "output.log");
  EXPECT_NE(shown.find("City:"), std::string::npos) << "the keys were not read";
  EXPECT_NE(shown.find("has ended."), std::string::npos) << "no last line";
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// A local caller at the console (comm type 0) who stops typing mid-form:
// the handle stands typed, the session ends after --idle with its last
// line on the bottom row, and nothing is written.
TEST(WineEndToEnd, ADoorsIdleCallerAtTheConsoleIsEndedAndNothingIsWritten) {
  const DoorDirectory directory;
  const std::filesystem::path& spool = directory.spool;
  std::vector<std::string> program = windowsProgram();
  program.push_back("--door=" + (directory.path() / "door32.sys").string());
  program.push_back("--spool=" + spool.string());
  program.push_back("--idle=0.05");
  TmuxSession windows(program);
  ASSERT_TRUE(windows.waitFor(menuReady));
  windows.key("Down");
  ASSERT_TRUE(windows.waitFor([](const Pane& p) { return highlightOn(p, kMenuCourierRow); }));
  windows.key("Enter");
  const std::string typedHandle =
      std::string(kFormHandleQuestion) + " " + testing_support::kCourierAnswers[0];
  ASSERT_TRUE(windows.waitFor([&](const Pane& p) { return p.contains(typedHandle); }))
      << "not shown";
  ASSERT_TRUE(windows.waitFor([](const Pane& p) {
    return p.row(console::kRows).find(console::kIdleEnded) != std::string::npos;
  })) << "no last line";
  EXPECT_EQ(windows.waitExit(), std::optional{console::kExitSessionOver});
  EXPECT_TRUE(std::filesystem::is_empty(spool));
}

// What a Windows door cannot serve is one line on standard error and
// status 2, before any screen; --telnet is one line and a usage error.
TEST(WineEndToEnd, WhatADoorCannotServeOnWindowsIsOneLine) {
  struct Refusal {
    const char* name;
    std::string drop;
    std::string options;
    int status;
    const char* line;
  };
  const Refusal refusals[] = {
      {"a board's socket", door32("2", "412"), "--door=door32.sys", 2,
       "appgen: the drop file's socket handle 412 cannot be used: on Windows a door talks to its "
       "caller on standard input and output only (comm type 0)"},
      {"an ASCII caller", door32("0", "-1", "0"), "--door=door32.sys", 2,
       "appgen: plain mode for a door's caller (an ASCII caller, emulation 0, or --plain) is not "
       "available on Windows: the door needs ANSI"},
      {"no drop file", "", "--door=missing.sys", 2,
       "appgen: cannot read the drop file missing.sys"},
      {"the telnet service", "", "--telnet", program::kExitUsage,
       "appgen: --telnet is not available on Windows: it serves the connection that inetd or "
       "systemd hand over, and Windows has neither"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    TemporaryDirectory directory;
    {
      std::ofstream out(directory.path() / "door32.sys", std::ios::binary);
      out << r.drop;
    }
    const Ran ran = runWithFiles(directory.path(), "\r", r.options);
    EXPECT_EQ(ran.status, r.status);
    const std::string errors = readFile(directory.path() / "errors.log");
    EXPECT_TRUE(errors.starts_with(r.line)) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(readFile(directory.path() / "output.log").empty());
  }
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

// One frame of the VT probe (hosts/windows/tests/vt_probe.cpp): the screen
// the program presented and the bytes the host wrote to the console for it.
struct ProbeFrame {
  console::Screen screen;
  std::string bytes;
};

struct ProbeRun {
  std::vector<ProbeFrame> frames;
  std::string atTheEnd;  // what the host wrote when it went
};

std::string probeBytes(const std::string& data, std::size_t& at) {
  if (at + 4 > data.size()) throw std::runtime_error("a record cut short");
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at++])) << (8 * i);
  }
  if (at + length > data.size()) throw std::runtime_error("bytes cut short");
  std::string bytes = data.substr(at, length);
  at += length;
  return bytes;
}

ProbeRun readProbe(const std::string& data) {
  ProbeRun run;
  std::size_t at = 0;
  while (at < data.size() && data[at] == 'S') {
    ++at;
    ProbeFrame frame;
    if (at + console::kCellCount * 2 + 3 > data.size()) throw std::runtime_error("a screen cut");
    for (console::Cell& cell : frame.screen.cells) {
      cell.ch = static_cast<std::uint8_t>(data[at++]);
      cell.attr = static_cast<std::uint8_t>(data[at++]);
    }
    frame.screen.cursor.row = static_cast<unsigned char>(data[at++]);
    frame.screen.cursor.col = static_cast<unsigned char>(data[at++]);
    frame.screen.cursor.visible = data[at++] != 0;
    frame.bytes = probeBytes(data, at);
    run.frames.push_back(std::move(frame));
  }
  if (at >= data.size() || data[at] != 'E') throw std::runtime_error("no end record");
  ++at;
  run.atTheEnd = probeBytes(data, at);
  return run;
}

// The fake console's window, where the VT way draws.
constexpr int kProbeRows = 30;
constexpr int kProbeColumns = 100;

// Cells of the emulator that differ from the screen, as the renderer's
// tests judge them: the glyph, the exact CGA colours (a blank only its
// background), the cursor where it is shown; rows from 1 to `lastRow`.
// Empty when all agree.
std::string differences(const testing_support::VtermScreen& term, const console::Screen& s,
                        int lastRow = console::kRows) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= lastRow; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell& cell = s.at(row, col);
      const bool underCursor = s.cursor.visible && s.cursor.row == row && s.cursor.col == col;
      const bool blank = console::cp437::glyph(cell.ch) == U' ' && !cell.blinks() && !underCursor;
      const bool glyphOk = term.glyph(row, col) == console::cp437::glyph(cell.ch);
      const bool coloursOk =
          blank ? testing_support::hasBackgroundOf(term, row, col, cell.attr, console::Palette::Cga)
                : testing_support::hasColoursOf(term, row, col, cell.attr, console::Palette::Cga);
      if ((!glyphOk || !coloursOk) && ++count <= 3) {
        out << "row " << row << ", column " << col << ": code " << int{cell.ch} << " attribute "
            << int{cell.attr} << (glyphOk ? "" : ", wrong glyph")
            << (coloursOk ? "" : ", wrong colours") << "; ";
      }
    }
  }
  if (s.cursor.visible) {
    const console::Cursor shown = term.cursor();
    if (!shown.visible || shown.row != s.cursor.row || shown.col != s.cursor.col) {
      out << "the cursor is not shown at " << s.cursor.row << "," << s.cursor.col << "; ";
    }
  }
  if (count > 0) out << count << " cells differ";
  return out.str();
}

// The VT way on a console, which wine cannot show: the program's menu,
// walked and left, drawn through the fake console; libvterm, the judge of
// the POSIX renderer, reads each frame's bytes and must show the screen
// the program presented, cell for cell in the exact CGA colours.
TEST(WineEndToEnd, TheVtWayDrawsEachFrameOfTheProgramAsLibvtermSeesIt) {
  ASSERT_TRUE(std::filesystem::exists(APPGEN_WINDOWS_VT_PROBE)) << APPGEN_WINDOWS_VT_PROBE;
  TemporaryDirectory directory;
  const Ran ran = run({"bash", "-c", "cd \"$0\" && exec \"$1\" \"$2\" > frames.bin",
                       directory.path().string(), APPGEN_WINE_RUN, APPGEN_WINDOWS_VT_PROBE},
                      directory.path() / "errors.log");
  ASSERT_EQ(ran.status, 0) << ran.output;
  const ProbeRun probe = readProbe(readFile(directory.path() / "frames.bin"));
  ASSERT_GE(probe.frames.size(), 4u) << "the menu, its steps, the closing screen";

  testing_support::VtermScreen term(kProbeRows, kProbeColumns);
  for (std::size_t i = 0; i < probe.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    term.feed(probe.frames[i].bytes);
    EXPECT_EQ(differences(term, probe.frames[i].screen), "");
    // The window beyond the screen stays in the terminal's own colours.
    EXPECT_TRUE(term.hasDefaultColours(kProbeRows, 1));
    EXPECT_TRUE(term.hasDefaultColours(1, kProbeColumns));
  }
  // The closing screen stays above the cursor, which is shown where it
  // stands (the blank rows from there on go back to the console's own
  // colours, as on POSIX).
  term.feed(probe.atTheEnd);
  const console::Screen& last = probe.frames.back().screen;
  const console::TerminalPosition at = console::positionOf(last.cursor);
  EXPECT_EQ(differences(term, last, at.row - 1), "");
  EXPECT_TRUE(term.cursor().visible);
  EXPECT_EQ(term.cursor().row, at.row);
  EXPECT_EQ(term.cursor().col, at.col);
}

}  // namespace
