// The program on a slow link, 9600 bps (960 bytes a second), measured at
// the caller's terminal (an independent emulator, libvterm): how long after
// Down the menu's highlight moves, after Enter the first question shows,
// and after a key in a question its echo shows; and how often a second the
// program asks the terminal which terminal it is while the menu sweeps
// (the cost of pacing by its answers). Two links: a relay that passes 960
// bytes a second and reads from the program only while fewer than 4 KiB
// wait in it (as a full socket holds a writer back), and a pseudo-terminal
// read at 960 bytes a second, whose own buffer is the link's; each with no
// rate given and with --baud=9600. Beside them the same on a
// pseudo-terminal read at once. The terminal answers what it is asked, as
// a real one does.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app_screens.hpp"
#include "support/vterm_screen.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using namespace std::chrono_literals;
using testing_support::VtermScreen;

constexpr double kLinkRate = 960;         // bytes a second
constexpr std::size_t kRelayHold = 4096;  // the relay reads no more once this waits
constexpr auto kTick = 5ms;
constexpr auto kSettle = 2s;  // at the menu before the first key
constexpr auto kBetweenKeys = 1s;
constexpr int kDownsPerRun = 4;
constexpr int kEchoesPerRun = 4;
constexpr int kRuns = 2;
constexpr auto kGiveUp = 30s;
constexpr std::string_view kQuestion = "\x1b[c";

enum class Link { Relay, Pty, Unlimited };

struct Setup {
  const char* name;
  Link link;
  bool baudGiven;
};

// The program on one side of the link, the caller's terminal on the other.
class Session {
 public:
  explicit Session(const Setup& setup) : setup_(setup) {
    std::string pattern = (std::filesystem::temp_directory_path() / "appgen-slow-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    directory_ = pattern;
    std::vector<std::string> args{APPGEN_BINARY, "--no-mouse"};
    if (setup.baudGiven) args.push_back("--baud=9600");
    if (setup.link == Link::Relay) {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
      pid_ = fork();
      if (pid_ == 0) {
        dup2(ends[1], STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        start(args);
      }
      close(ends[1]);
      fd_ = ends[0];
    } else {
      winsize size{25, 80, 0, 0};
      pid_ = forkpty(&fd_, nullptr, nullptr, &size);
      if (pid_ == 0) start(args);
    }
    if (pid_ < 0) throw std::runtime_error("fork");
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    begun_ = Clock::now();
  }
  ~Session() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  void send(std::string_view keys) {
    if (::write(fd_, keys.data(), keys.size()) < 0) throw std::runtime_error("write");
  }

  // Runs the link until `done` holds on the caller's screen; the time it
  // took, or nothing.
  std::optional<Seconds> until(const std::function<bool(const VtermScreen&)>& done) {
    const auto from = Clock::now();
    while (!done(screen_)) {
      if (Clock::now() - from > kGiveUp) return std::nullopt;
      step();
    }
    return Clock::now() - from;
  }
  void idle(Clock::duration d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) step();
  }
  // How many bytes have reached the terminal, and how often the program
  // asked it which terminal it is (ESC [ c) in those since `from`.
  std::size_t shown() const { return shown_.size(); }
  std::size_t askedSince(std::size_t from) const {
    std::size_t asked = 0;
    for (std::size_t at = shown_.find(kQuestion, from); at != std::string::npos;
         at = shown_.find(kQuestion, at + 1)) {
      ++asked;
    }
    return asked;
  }

 private:
  [[noreturn]] void start(std::vector<std::string>& args) {
    if (chdir(directory_.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  // What the link may deliver by now at its rate.
  std::size_t budget() {
    const double allowed = Seconds(Clock::now() - begun_).count() * kLinkRate;
    return allowed > static_cast<double>(delivered_)
               ? static_cast<std::size_t>(allowed - static_cast<double>(delivered_))
               : 0;
  }

  // The caller's terminal shows what came, and answers what it was asked,
  // as a real one does.
  void deliver(std::string_view bytes) {
    delivered_ += bytes.size();
    shown_ += bytes;
    screen_.feed(bytes);
    const std::string answers = screen_.takeAnswers();
    if (!answers.empty()) send(answers);
  }

  void step() {
    // Nothing may pass yet: the link waits a tick, however much is there.
    const bool full =
        setup_.link == Link::Pty || (setup_.link == Link::Relay && held_.size() >= kRelayHold);
    pollfd p{fd_, POLLIN, 0};
    if (full && budget() == 0) {
      poll(nullptr, 0, static_cast<int>(std::chrono::milliseconds(kTick).count()));
    } else {
      poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kTick).count()));
    }
    char buffer[8192];
    switch (setup_.link) {
      case Link::Unlimited: {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) deliver(std::string_view(buffer, static_cast<std::size_t>(n)));
        break;
      }
      case Link::Pty: {
        // The pty's buffer holds what the link has not carried yet.
        const std::size_t take = std::min(budget(), sizeof buffer);
        if (take == 0) break;
        const ssize_t n = ::read(fd_, buffer, take);
        if (n > 0)
          deliver(std::string_view(buffer, static_cast<std::size_t>(n)));
        else
          begun_ += Clock::now() - lastStep_;  // an idle link saves up no bytes
        break;
      }
      case Link::Relay: {
        if (held_.size() < kRelayHold) {
          const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, kRelayHold - held_.size()));
          if (n > 0) held_.insert(held_.end(), buffer, buffer + n);
        }
        const std::size_t take = std::min(budget(), held_.size());
        if (take > 0) {
          const std::string bytes(held_.begin(), held_.begin() + static_cast<long>(take));
          held_.erase(held_.begin(), held_.begin() + static_cast<long>(take));
          deliver(bytes);
        } else if (held_.empty()) {
          begun_ += Clock::now() - lastStep_;
        }
        break;
      }
    }
    lastStep_ = Clock::now();
  }

  Setup setup_;
  std::string directory_;
  pid_t pid_ = -1;
  int fd_ = -1;
  VtermScreen screen_;
  std::deque<char> held_;
  Clock::time_point begun_;
  Clock::time_point lastStep_ = Clock::now();
  std::size_t delivered_ = 0;
  std::string shown_;  // every byte that reached the terminal
};

struct Figures {
  std::vector<double> highlight;
  std::vector<double> question;
  std::vector<double> echo;
  std::vector<double> asked;
  int missed = 0;
};

void add(std::vector<double>& into, std::optional<Seconds> took, int& missed) {
  std::fprintf(stderr, took ? " %.2f" : " -", took ? took->count() : 0.0);
  if (took) {
    into.push_back(took->count());
  } else {
    ++missed;
  }
}

Figures measure(const Setup& setup) {
  Figures figures;
  for (int run = 0; run < kRuns; ++run) {
    Session session(setup);
    std::fprintf(stderr, "%s, run %d:", setup.name, run + 1);
    const auto menu = session.until(testing_support::menuReady);
    std::fprintf(stderr, " menu %.1f s;", menu ? menu->count() : -1.0);
    if (!menu) {
      ++figures.missed;
      continue;
    }
    // From here to Enter the menu sweeps.
    const std::size_t menuFrom = session.shown();
    const auto menuSince = Clock::now();
    session.idle(kSettle);
    int row = testing_support::kMenuArtistRow;
    for (int i = 0; i < kDownsPerRun; ++i) {
      session.send("\x1b[B");
      row = row == testing_support::kMenuQuitRow ? testing_support::kMenuArtistRow : row + 1;
      add(figures.highlight, session.until([row](const VtermScreen& t) {
        return testing_support::highlightOn(t, row);
      }),
          figures.missed);
      session.idle(kBetweenKeys);
    }
    // Down four times from Artist: Quit; once more to Artist, then Enter.
    session.send("\x1b[B");
    session.until([](const VtermScreen& t) {
      return testing_support::highlightOn(t, testing_support::kMenuArtistRow);
    });
    session.idle(kBetweenKeys);
    figures.asked.push_back(static_cast<double>(session.askedSince(menuFrom)) /
                            Seconds(Clock::now() - menuSince).count());
    session.send("\r");
    add(figures.question, session.until([](const VtermScreen& t) {
      return testing_support::anyRowHas(t, testing_support::kFormHandleQuestion);
    }),
        figures.missed);
    session.idle(kBetweenKeys);
    for (int i = 0; i < kEchoesPerRun; ++i) {
      const char key = static_cast<char>('a' + i);
      session.send(std::string(1, key));
      const int column = testing_support::kFormHandleAnswerColumn + i;
      add(figures.echo, session.until([column, key](const VtermScreen& t) {
        return t.text(testing_support::kFormQuestionRow, column, 1) == std::string(1, key);
      }),
          figures.missed);
      session.idle(kBetweenKeys);
    }
    std::fprintf(stderr, "\n");
  }
  return figures;
}

std::string medianAndWorst(std::vector<double> values, const char* format = "%.2f / %.2f") {
  if (values.empty()) return "-";
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, format, values[values.size() / 2], values.back());
  return text;
}

}  // namespace

// With an argument, only the links whose names hold it.
int main(int argc, char* argv[]) {
  const Setup setups[] = {
      {"relay at 960 B/s, 4 KiB held, no rate given", Link::Relay, false},
      {"relay at 960 B/s, 4 KiB held, --baud=9600", Link::Relay, true},
      {"pty read at 960 B/s, no rate given", Link::Pty, false},
      {"pty read at 960 B/s, --baud=9600", Link::Pty, true},
      {"pty read at once", Link::Unlimited, false},
  };
  std::printf(
      "| link | highlight after Down, s | first question after Enter, s | echo of a key, s | "
      "asked at the menu, a second |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  for (const Setup& setup : setups) {
    if (argc > 1 && std::string(setup.name).find(argv[1]) == std::string::npos) continue;
    const Figures f = measure(setup);
    std::printf("| %s | %s | %s | %s | %s |%s\n", setup.name, medianAndWorst(f.highlight).c_str(),
                medianAndWorst(f.question).c_str(), medianAndWorst(f.echo).c_str(),
                medianAndWorst(f.asked, "%.1f / %.1f").c_str(),
                f.missed > 0 ? " (some never came within 30 s)" : "");
    std::fflush(stdout);
  }
  return 0;
}
