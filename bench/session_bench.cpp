// The whole program in an 80x25 pseudo-terminal, beside the ncurses peer
// that shows the same menu and runs the same sweep. Every byte each one
// writes is recorded with the time it arrived and fed into an independent
// terminal emulator (libvterm), which tells when a frame is complete and
// when a key has been answered. Prints one table of figures with the
// targets they are held against.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/menu_frames.hpp"
#include "console/cp437.hpp"
#include "console/render.hpp"
#include "console/terminal_frames.hpp"
#include "menu/menu.hpp"
#include "support/vterm_screen.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr const char* kTerm = "xterm-256color";
constexpr const char* kLocale = "C.UTF-8";
// How the program draws on that terminal: it erases in the pen's colours
// (terminfo's bce), and with COLORTERM unset the colours are the ANSI ones.
constexpr console::TerminalStyle kStyle{true, console::Palette::Ansi, console::Charset::Utf8};

constexpr auto kAnimation = 10s;
constexpr auto kAnimationLimit = 30s;
constexpr int kAnimationRounds = 3;
constexpr std::size_t kSkippedSteps = 10;  // after the first frame, before the steady state
constexpr std::size_t kSteadySteps = 400;
// Bytes that arrive closer together than this belong to one sweep step (the
// steps are a 25 ms tick apart).
constexpr auto kStepGap = 10ms;
constexpr auto kFrameTimeout = 3s;
constexpr auto kAnswerTimeout = 1s;
constexpr auto kExitTimeout = 3s;
constexpr int kStartRuns = 20;
constexpr int kMenuKeys = 40;
constexpr int kTypedKeys = 200;
constexpr int kTypedPerLine = 50;  // then Escape empties the answer
constexpr double kEchoPercentile = 0.99;

constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kDownApplication = "\x1bOB";
constexpr std::string_view kCursorKeysApplication = "\x1b[?1h";
constexpr std::string_view kCursorKeysNormal = "\x1b[?1l";
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEscape = "\x1b";

// The menu's items and highlight bar, and the first question of a form.
constexpr int kFirstItemRow = 15;
constexpr int kLastItemRow = 19;
constexpr int kHighlightColumn = 25;
constexpr int kHighlightBackground = 1;  // blue
constexpr int kItemBackground = 0;       // black
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 10;
constexpr std::string_view kQuestion = "Handle: ";
constexpr int kAnswerColumn = 19;

// What the figures are held against.
constexpr double kMaxStepOverLeast = 1.25;
constexpr double kMaxStepOverPeer = 0.5;
constexpr double kMaxStartMs = 5.0;
constexpr double kMaxEchoMs = 2.0;
constexpr long kMaxRssKiB = 4 * 1024;
// A menu key is answered at the next sweep step, at most one tick after it
// arrives; the tolerance allows for the pause ending late and the step's
// own drawing and transfer through the pseudo-terminal.
constexpr double kSweepTickMs = Millis(menu::kSweepTick).count();
constexpr double kMenuKeyToleranceMs = 2.0;

double ms(Clock::duration d) {
  return Millis(d).count();
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

template <typename T>
T median(std::vector<T> values) {
  if (values.empty()) return T{};
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The value below which the share `p` of the values lie.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

template <typename T>
T maximum(const std::vector<T>& values) {
  return values.empty() ? T{} : *std::max_element(values.begin(), values.end());
}

struct Chunk {
  Clock::time_point at;
  std::size_t size = 0;
};

struct Exit {
  rusage usage{};
  int status = 0;
  Clock::duration lifetime{};
};

// One run of a program on the master side of a fresh pseudo-terminal.
class PtySession {
 public:
  PtySession(const char* program, const std::filesystem::path& dir) : started_(Clock::now()) {
    winsize size{};
    size.ws_row = console::kRows;
    size.ws_col = console::kColumns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", kTerm, 1);
      setenv("LC_ALL", kLocale, 1);
      unsetenv("COLORTERM");
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~PtySession() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Records what arrives until `until`, or until `done` holds after a chunk.
  bool pump(Clock::time_point until, const std::function<bool()>& done = {}) {
    for (;;) {
      const auto now = Clock::now();
      if (ended_ || now >= until) return false;
      pollfd fd{master_, POLLIN, 0};
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      const int ready = poll(&fd, 1, static_cast<int>(wait));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) throw std::runtime_error("poll failed");
      if (ready == 0) continue;
      char buffer[1 << 16];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      const auto at = Clock::now();
      if (n > 0) {
        chunks_.push_back({at, static_cast<std::size_t>(n)});
        output_.append(buffer, static_cast<std::size_t>(n));
        screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (done && done()) return true;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ended_ = true;  // the program has closed the terminal (EIO)
      endedAt_ = at;
      return false;
    }
  }

  // The time of the chunk after which `shown` first holds, if it does
  // within `timeout`. It must not hold yet.
  std::optional<Clock::time_point> waitFor(const std::function<bool()>& shown,
                                           Clock::duration timeout) {
    if (shown()) throw std::logic_error("waiting for what is already on the screen");
    if (!pump(Clock::now() + timeout, shown)) return std::nullopt;
    return chunks_.back().at;
  }

  // The time just before the bytes were handed to the terminal.
  Clock::time_point send(std::string_view bytes) {
    const auto at = Clock::now();
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error("write to the terminal failed");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return at;
  }

  // Waits for the program to end by itself, then reaps it with its usage.
  Exit finish() {
    pump(Clock::now() + kExitTimeout);
    if (!ended_) kill(pid_, SIGKILL);
    Exit exit;
    wait4(pid_, &exit.status, 0, &exit.usage);
    reaped_ = true;
    exit.lifetime = (ended_ ? endedAt_ : Clock::now()) - started_;
    return exit;
  }

  const testing_support::VtermScreen& screen() const { return screen_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  std::size_t bytes() const { return output_.size(); }
  pid_t pid() const { return pid_; }

  // The bytes of Down as an xterm sends them: ESC O B once the program has
  // switched the cursor keys to application mode, ESC [ B otherwise.
  std::string_view down() const {
    const auto on = output_.rfind(kCursorKeysApplication);
    const auto off = output_.rfind(kCursorKeysNormal);
    const bool application = on != std::string::npos && (off == std::string::npos || off < on);
    return application ? kDownApplication : kDown;
  }
  Clock::time_point started() const { return started_; }

 private:
  Clock::time_point started_;
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  bool ended_ = false;
  Clock::time_point endedAt_{};
  testing_support::VtermScreen screen_;
  std::vector<Chunk> chunks_;
  std::string output_;
};

bool isBlank(char32_t glyph) {
  return glyph == U' ' || glyph == U'\u00A0';
}

// True when the emulator shows `wanted` as a PC would: the same glyph in
// every cell, the same background, and the same foreground where a glyph
// shows one.
bool shows(const testing_support::VtermScreen& vt, const console::Screen& wanted) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell& cell = wanted.at(row, col);
      const char32_t want = console::cp437::glyph(cell.ch);
      const char32_t got = vt.glyph(row, col);
      if (isBlank(want) != isBlank(got) || (!isBlank(want) && want != got)) return false;
      const auto colours = vt.colours(row, col);
      if (!colours || colours->background != cell.background()) return false;
      if (!isBlank(want) && colours->foreground != cell.foreground()) return false;
    }
  }
  return true;
}

bool highlightOn(const testing_support::VtermScreen& vt, int highlightRow) {
  for (int row = kFirstItemRow; row <= kLastItemRow; ++row) {
    const auto colours = vt.colours(row, kHighlightColumn);
    const int wanted = row == highlightRow ? kHighlightBackground : kItemBackground;
    if (!colours || colours->background != wanted) return false;
  }
  return true;
}

struct Figures {
  std::size_t firstFrameBytes = 0;
  std::vector<std::size_t> stepBytes;  // steady sweep steps
  double tickMs = 0;                   // median time between two steps
  std::vector<double> cpuShares;       // one per animation round
  double animatedSeconds = 0;
  long maxRssKiB = 0;
  std::vector<double> startMs;
  std::vector<double> menuKeyMs;
  std::vector<double> echoMs;
};

struct Program {
  const char* name;
  const char* path;
};

struct Step {
  Clock::time_point at;
  std::size_t bytes = 0;
};

// The chunks from `first` on, grouped into sweep steps, up to `end`.
std::vector<Step> stepsOf(const std::vector<Chunk>& chunks, std::size_t first,
                          Clock::time_point end) {
  std::vector<Step> steps;
  for (std::size_t i = first; i < chunks.size() && chunks[i].at < end; ++i) {
    if (steps.empty() || chunks[i].at - chunks[i - 1].at > kStepGap) {
      steps.push_back({chunks[i].at, 0});
    }
    steps.back().bytes += chunks[i].size;
  }
  return steps;
}

void animate(const Program& program, const std::filesystem::path& dir,
             const console::Screen& firstFrame, Figures& figures) {
  PtySession session(program.path, dir);
  const auto first =
      session.waitFor([&] { return shows(session.screen(), firstFrame); }, kFrameTimeout);
  if (!first) throw std::runtime_error(std::string(program.name) + " never showed the menu");
  figures.firstFrameBytes = session.bytes();
  figures.startMs.push_back(ms(*first - session.started()));
  const std::size_t firstChunk = session.chunks().size();

  const auto animationStart = Clock::now();
  session.pump(animationStart + kAnimation);
  while (stepsOf(session.chunks(), firstChunk, Clock::now()).size() <
             kSkippedSteps + kSteadySteps &&
         Clock::now() - animationStart < kAnimationLimit) {
    session.pump(Clock::now() + 1s);
  }
  const auto quitAt = session.send(kEscape);
  figures.animatedSeconds = std::chrono::duration<double>(quitAt - animationStart).count();
  const Exit exit = session.finish();

  const std::vector<Step> steps = stepsOf(session.chunks(), firstChunk, quitAt);
  std::vector<double> intervals;
  for (std::size_t i = kSkippedSteps; i < steps.size() && i < kSkippedSteps + kSteadySteps; ++i) {
    figures.stepBytes.push_back(steps[i].bytes);
    intervals.push_back(ms(steps[i].at - steps[i - 1].at));
  }
  figures.tickMs = median(intervals);
  figures.cpuShares.push_back((seconds(exit.usage.ru_utime) + seconds(exit.usage.ru_stime)) /
                              std::chrono::duration<double>(exit.lifetime).count());
  figures.maxRssKiB = exit.usage.ru_maxrss;
}

// Only the CPU share of a further animation round is kept.
void animateAgain(const Program& program, const std::filesystem::path& dir,
                  const console::Screen& firstFrame, Figures& figures) {
  Figures round;
  animate(program, dir, firstFrame, round);
  figures.cpuShares.insert(figures.cpuShares.end(), round.cpuShares.begin(), round.cpuShares.end());
}

void startUp(const Program& program, const std::filesystem::path& dir,
             const console::Screen& firstFrame, Figures& figures) {
  for (int run = 0; run < kStartRuns; ++run) {
    PtySession session(program.path, dir);
    const auto first =
        session.waitFor([&] { return shows(session.screen(), firstFrame); }, kFrameTimeout);
    if (first) figures.startMs.push_back(ms(*first - session.started()));
  }
}

void menuKeys(const Program& program, const std::filesystem::path& dir,
              const console::Screen& firstFrame, Figures& figures) {
  PtySession session(program.path, dir);
  if (!session.waitFor([&] { return shows(session.screen(), firstFrame); }, kFrameTimeout)) return;
  for (int k = 1; k <= kMenuKeys; ++k) {
    // Keys land at different moments of the tick.
    session.pump(Clock::now() + 40ms + std::chrono::milliseconds(k * 7 % 25));
    const int row = kFirstItemRow + k % (kLastItemRow - kFirstItemRow + 1);
    const auto sent = session.send(session.down());
    const auto answered =
        session.waitFor([&] { return highlightOn(session.screen(), row); }, kAnswerTimeout);
    if (!answered) break;
    figures.menuKeyMs.push_back(ms(*answered - sent));
  }
  session.send(kEscape);
  session.finish();
}

void typing(const Program& program, const std::filesystem::path& dir,
            const console::Screen& firstFrame, Figures& figures) {
  PtySession session(program.path, dir);
  if (!session.waitFor([&] { return shows(session.screen(), firstFrame); }, kFrameTimeout)) return;
  session.pump(Clock::now() + 100ms);
  session.send(kEnter);
  const auto question = session.waitFor(
      [&] {
        return session.screen().text(kQuestionRow, kQuestionColumn,
                                     static_cast<int>(kQuestion.size())) == kQuestion;
      },
      kAnswerTimeout);
  if (!question) return;
  for (int i = 0; i < kTypedKeys; ++i) {
    if (i > 0 && i % kTypedPerLine == 0) {
      session.send(kEscape);
      const auto emptied = session.waitFor(
          [&] { return session.screen().glyph(kQuestionRow, kAnswerColumn) == U' '; },
          kAnswerTimeout);
      if (!emptied) break;
    }
    session.pump(Clock::now() + 20ms + std::chrono::milliseconds(i * 3 % 10));
    const char typed = static_cast<char>('a' + i % 26);
    const int col = kAnswerColumn + i % kTypedPerLine;
    const auto sent = session.send(std::string_view(&typed, 1));
    const auto echoed = session.waitFor(
        [&] { return session.screen().glyph(kQuestionRow, col) == static_cast<char32_t>(typed); },
        kAnswerTimeout);
    if (!echoed) break;
    figures.echoMs.push_back(ms(*echoed - sent));
  }
  // Ended unfinished, so no application file is written.
}

Figures measure(const Program& program, const std::filesystem::path& dir,
                const console::Screen& firstFrame) {
  std::fprintf(stderr, "measuring %s ...\n", program.name);
  Figures figures;
  animate(program, dir, firstFrame, figures);
  startUp(program, dir, firstFrame, figures);
  menuKeys(program, dir, firstFrame, figures);
  typing(program, dir, firstFrame, figures);
  return figures;
}

std::string ratio(double ours, double peer) {
  if (peer == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ours / peer);
  return text;
}

std::string fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void row(const std::string& figure, double ours, double peer, int decimals,
         const std::string& target = "", std::optional<bool> met = std::nullopt) {
  std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), fixed(ours, decimals).c_str(),
              fixed(peer, decimals).c_str(), ratio(ours, peer).c_str(), target.c_str(),
              met ? (*met ? "met" : "MISSED") : "");
}

}  // namespace

int main(int argc, char** argv) {
  const Program ours{"appgen", argc > 1 ? argv[1] : APPGEN_BINARY};
  const Program peer{"ncurses peer", argc > 2 ? argv[2] : PEER_BINARY};

  // The screens the program produces in-process: the grids the emulator
  // must show, and the least bytes between two sweep steps.
  const bench::MenuFrames frames = bench::menuFrames();
  const std::size_t least = bench::leastBytes(frames.steadyBefore, frames.steadyAfter, kStyle);
  std::vector<std::size_t> leastPerStep;
  std::vector<std::size_t> renderedPerStep;
  // Rendered as the host does, each step from where the one before left
  // the cursor and the pen.
  console::TerminalState terminal;
  console::fullRepaint(frames.sweep.front(), terminal, kStyle);
  for (std::size_t i = 0; i + 1 < frames.sweep.size() && leastPerStep.size() < kSteadySteps; ++i) {
    const std::size_t rendered =
        console::render(&frames.sweep[i], frames.sweep[i + 1], terminal, kStyle).size();
    if (i < kSkippedSteps) continue;
    leastPerStep.push_back(bench::leastBytes(frames.sweep[i], frames.sweep[i + 1], kStyle));
    renderedPerStep.push_back(rendered);
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "appgen-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = pattern;

  Figures a = measure(ours, dir, frames.firstComplete);
  Figures p = measure(peer, dir, frames.firstComplete);
  // The CPU share is small and noisy: more rounds, the two taken in turn.
  for (int round = 1; round < kAnimationRounds; ++round) {
    std::fprintf(stderr, "animation round %d ...\n", round + 1);
    animateAgain(ours, dir, frames.firstComplete, a);
    animateAgain(peer, dir, frames.firstComplete, p);
  }
  std::filesystem::remove_all(dir);
  const double cpu = median(a.cpuShares);
  const double peerCpu = median(p.cpuShares);

  const double stepMedian = static_cast<double>(median(a.stepBytes));
  const double peerStepMedian = static_cast<double>(median(p.stepBytes));

  std::printf("Steady sweep steps measured: appgen %zu, peer %zu; animated %.1f s and %.1f s.\n",
              a.stepBytes.size(), p.stepBytes.size(), a.animatedSeconds, p.animatedSeconds);
  std::printf(
      "Least bytes for one steady sweep step, from the program's own grids: %zu"
      " (over %zu in-process steps: median %zu, max %zu); the renderer in-process:"
      " median %zu, max %zu.\n\n",
      least, leastPerStep.size(), median(leastPerStep), maximum(leastPerStep),
      median(renderedPerStep), maximum(renderedPerStep));

  std::printf("| figure | appgen | ncurses peer | ratio | target | |\n");
  std::printf("|---|---:|---:|---:|---|---|\n");
  row("first full menu frame, bytes", static_cast<double>(a.firstFrameBytes),
      static_cast<double>(p.firstFrameBytes), 0, "<= peer", a.firstFrameBytes <= p.firstFrameBytes);
  row("sweep step, bytes, median", stepMedian, peerStepMedian, 0,
      "<= " + fixed(kMaxStepOverLeast * static_cast<double>(least), 2) + " (1.25 x least " +
          std::to_string(least) + ") and <= half the peer's",
      stepMedian <= kMaxStepOverLeast * static_cast<double>(least) &&
          stepMedian <= kMaxStepOverPeer * peerStepMedian);
  row("sweep step, bytes, max", static_cast<double>(maximum(a.stepBytes)),
      static_cast<double>(maximum(p.stepBytes)), 0);
  row("sweep tick, ms, median", a.tickMs, p.tickMs, 2);
  row("CPU while animating, % of a core, median of " + std::to_string(kAnimationRounds) + " runs",
      100 * cpu, 100 * peerCpu, 3, "<= peer", cpu <= peerCpu);
  row("start to first complete frame, ms, median", median(a.startMs), median(p.startMs), 2,
      "< 5 ms", median(a.startMs) < kMaxStartMs);
  row("start to first complete frame, ms, max", maximum(a.startMs), maximum(p.startMs), 2);
  row("menu key (Down) to update, ms, median", median(a.menuKeyMs), median(p.menuKeyMs), 2);
  row("menu key (Down) to update, ms, max", maximum(a.menuKeyMs), maximum(p.menuKeyMs), 2,
      "<= one tick (" + fixed(kSweepTickMs, 0) + " ms) + " + fixed(kMenuKeyToleranceMs, 0) +
          " ms tolerance",
      !a.menuKeyMs.empty() && maximum(a.menuKeyMs) <= kSweepTickMs + kMenuKeyToleranceMs);
  row("typed character to echo, ms, median", median(a.echoMs), median(p.echoMs), 3);
  row("typed character to echo, ms, 99th percentile", percentile(a.echoMs, kEchoPercentile),
      percentile(p.echoMs, kEchoPercentile), 3, "< 2 ms",
      !a.echoMs.empty() && percentile(a.echoMs, kEchoPercentile) < kMaxEchoMs);
  row("typed character to echo, ms, max", maximum(a.echoMs), maximum(p.echoMs), 3);
  row("peak RSS, KiB", static_cast<double>(a.maxRssKiB), static_cast<double>(p.maxRssKiB), 0,
      "< 4096 KiB", a.maxRssKiB < kMaxRssKiB);
  std::printf("\nCPU shares (user+sys over lifetime, %%): appgen");
  for (double share : a.cpuShares) std::printf(" %.3f", 100 * share);
  std::printf("; peer");
  for (double share : p.cpuShares) std::printf(" %.3f", 100 * share);
  std::printf(".\nSamples: start %zu/%zu, menu keys %zu/%zu, typed characters %zu/%zu.\n",
              a.startMs.size(), p.startMs.size(), a.menuKeyMs.size(), p.menuKeyMs.size(),
              a.echoMs.size(), p.echoMs.size());
  return 0;
}
