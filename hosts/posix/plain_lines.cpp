#include "hosts/posix/plain_lines.hpp"

#include <langinfo.h>
#include <signal.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hosts/posix/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/line_limits.hpp"
#include "plain/line_splitter.hpp"
#include "plain/plain_mode.hpp"

namespace hosts::posix {

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kErrors = 2;

constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kOutputFailed = "appgen: the output cannot be written: ";

// Names nl_langinfo gives the character sets plain mode speaks besides
// ASCII, which stands in for every other.
struct CodesetName {
  std::string_view name;
  plain::Charset charset;
};
constexpr std::array<CodesetName, 4> kCodesets{{
    {"UTF-8", plain::Charset::Utf8},
    {"utf8", plain::Charset::Utf8},
    {"CP437", plain::Charset::Cp437},
    {"IBM437", plain::Charset::Cp437},
}};

plain::Charset localeCharset() {
  std::setlocale(LC_CTYPE, "");
  const std::string_view codeset = nl_langinfo(CODESET);
  for (const CodesetName& known : kCodesets) {
    if (codeset == known.name) return known.charset;
  }
  return plain::Charset::Ascii;
}

// Set by Ctrl+C, the terminal's interrupt; read between lines.
volatile sig_atomic_t gInterrupted = 0;

void onInterrupt(int) {
  gInterrupted = 1;
}

// SIGINT is held back except while a line is awaited, so that a break
// during the writing of a file lets that file be completed first and ends
// the program at the next line instead.
class Interrupts {
 public:
  Interrupts() {
    sigemptyset(&onlyInterrupt_);
    sigaddset(&onlyInterrupt_, SIGINT);
    sigprocmask(SIG_BLOCK, &onlyInterrupt_, &previousMask_);
    waitMask_ = previousMask_;
    sigdelset(&waitMask_, SIGINT);
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    // One that was ignored when the program started (a background job of a
    // script) stays ignored.
    if (current.sa_handler == SIG_IGN) return;
    struct sigaction ours {};
    ours.sa_handler = onInterrupt;
    sigemptyset(&ours.sa_mask);
    installed_ = sigaction(SIGINT, &ours, &previous_) == 0;
  }
  // A break still held back reaches our handler, not the one before: the
  // program has ended as it was going to.
  ~Interrupts() {
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
  }
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // The mask to wait with: SIGINT let through.
  const sigset_t& waitMask() const { return waitMask_; }

 private:
  sigset_t onlyInterrupt_{};
  sigset_t previousMask_{};
  sigset_t waitMask_{};
  struct sigaction previous_ {};
  bool installed_ = false;
};

// Whether a break came while it was held back (the lines it came behind
// are already read): it is acted on before the next line is taken.
bool interruptPending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

// Writes all of `bytes`; false, with errno telling why, when they cannot be.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class StandardLines : public plain::LineIo {
 public:
  StandardLines(const Interrupts& interrupts, const console::SessionLimits& limits)
      : interrupts_(interrupts), limits_(limits) {}

  plain::InputLine readLine() override {
    for (;;) {
      if (gInterrupted || interruptPending()) return {plain::InputStatus::Interrupted, {}, false};
      if (std::optional<plain::InputLine> line = lines_.take()) return std::move(*line);
      if (!fill()) return {plain::InputStatus::SessionOver, {}, false};
    }
  }

  bool write(std::string_view bytes) override {
    if (writeAll(kOutput, bytes)) return true;
    const std::string line = std::string(kOutputFailed) + std::strerror(errno) + "\n";
    writeAll(kErrors, line);  // nowhere left to say anything when this fails too
    return false;
  }
  void writeError(std::string_view bytes) override { writeAll(kErrors, bytes); }

 private:
  // `text` on a line of its own, below whatever the user has typed.
  void writeOwnLine(std::string_view text) {
    std::string line(1, '\n');
    line.append(text).push_back('\n');
    write(line);
  }

  // Waits for input with SIGINT let through, no longer than the session's
  // limits allow, then reads what there is; false when the session is over.
  bool fill() {
    const LineLimits::Due due = limits_.due(LineLimits::Clock::now());
    if (due.ended) {
      writeOwnLine(*due.ended);
      return false;
    }
    if (due.notice) writeOwnLine(*due.notice);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(kInput, &readable);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(due.wait);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(due.wait - seconds).count())};
    const int ready = pselect(kInput + 1, &readable, nullptr, nullptr,
                              limits_.any() ? &wait : nullptr, &interrupts_.waitMask());
    if (ready < 0) {
      if (errno != EINTR) lines_.finish();
      return true;
    }
    if (ready == 0) return true;  // the limits are looked at again
    std::array<char, kReadChunk> chunk{};
    const ssize_t n = ::read(kInput, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // The end of the input, or a terminal that has gone (EIO).
    if (n <= 0) {
      lines_.finish();
      return true;
    }
    limits_.keyCame(LineLimits::Clock::now());
    lines_.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    return true;
  }

  const Interrupts& interrupts_;
  LineLimits limits_;
  plain::LineSplitter lines_;
};

}  // namespace

int runPlainMode(std::optional<plain::Charset> charset) {
  forms::ReplacingStore store(fileSystem());
  return runPlainMode(charset, store);
}

int runPlainMode(std::optional<plain::Charset> charset, forms::ApplicationStore& store,
                 const console::SessionLimits& limits) {
  const plain::Charset spoken = charset ? *charset : localeCharset();
  // The signals that end the program remove a temporary file the writer has
  // in progress; there is no terminal mode to give back.
  emergency::begin(emergency::Session{});
  int status = 0;
  {
    const Interrupts interrupts;
    StandardLines io(interrupts, limits);
    status = plain::runPlainMode(io, spoken, store);
  }
  emergency::end();
  return status;
}

}  // namespace hosts::posix
