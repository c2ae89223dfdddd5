#include "hosts/posix/plain_lines.hpp"

#include <langinfo.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <string>
#include <string_view>

#include "hosts/posix/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "plain/plain_mode.hpp"

namespace hosts::posix {

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kErrors = 2;

// A line is kept up to this many bytes, enough for 255 characters of any
// glyph in UTF-8 and more; the rest of a longer line is dropped.
constexpr std::size_t kMaxLineBytes = 4096;
constexpr std::size_t kReadChunk = 4096;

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

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to say anything
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

class StandardLines : public plain::LineIo {
 public:
  explicit StandardLines(const Interrupts& interrupts) : interrupts_(interrupts) {}

  plain::InputLine readLine() override {
    plain::InputLine line;
    for (;;) {
      if (gInterrupted) return {plain::InputStatus::Interrupted, {}, false};
      if (takeLine(line)) return line;
      if (ended_) {
        if (pending_.empty() && !cut_) return {plain::InputStatus::End, {}, false};
        // A last line without its line end is still a line.
        line = {plain::InputStatus::Line, std::move(pending_), cut_};
        pending_.clear();
        cut_ = false;
        return line;
      }
      fill();
    }
  }

  void write(std::string_view bytes) override { writeAll(kOutput, bytes); }
  void writeError(std::string_view bytes) override { writeAll(kErrors, bytes); }

 private:
  // Moves a complete line out of what has been read, if there is one.
  bool takeLine(plain::InputLine& line) {
    const std::size_t end = pending_.find('\n', scanned_);
    if (end == std::string::npos) {
      scanned_ = pending_.size();
      if (pending_.size() > kMaxLineBytes) {
        pending_.resize(kMaxLineBytes);
        scanned_ = kMaxLineBytes;
        cut_ = true;
      }
      return false;
    }
    std::string bytes = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    scanned_ = 0;
    // A line written on a system that ends lines with CR LF.
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    const bool cut = cut_ || bytes.size() > kMaxLineBytes;
    if (bytes.size() > kMaxLineBytes) bytes.resize(kMaxLineBytes);
    cut_ = false;
    line = {plain::InputStatus::Line, std::move(bytes), cut};
    return true;
  }

  // Waits for input with SIGINT let through, then reads what there is.
  void fill() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(kInput, &readable);
    const int ready =
        pselect(kInput + 1, &readable, nullptr, nullptr, nullptr, &interrupts_.waitMask());
    if (ready < 0) {
      if (errno != EINTR) ended_ = true;
      return;
    }
    std::array<char, kReadChunk> chunk{};
    const ssize_t n = ::read(kInput, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The end of the input, or a terminal that has gone (EIO).
    if (n <= 0) {
      ended_ = true;
      return;
    }
    pending_.append(chunk.data(), static_cast<std::size_t>(n));
  }

  const Interrupts& interrupts_;
  std::string pending_;
  std::size_t scanned_ = 0;
  bool cut_ = false;
  bool ended_ = false;
};

}  // namespace

int runPlainMode(std::optional<plain::Charset> charset) {
  const plain::Charset spoken = charset ? *charset : localeCharset();
  // The signals that end the program remove a temporary file the writer has
  // in progress; there is no terminal mode to give back.
  emergency::begin(emergency::Session{});
  int status = 0;
  {
    const Interrupts interrupts;
    StandardLines io(interrupts);
    status = plain::runPlainMode(io, spoken, fileSystem());
  }
  emergency::end();
  return status;
}

}  // namespace hosts::posix
