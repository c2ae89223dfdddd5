#include "hosts/posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "console/render.hpp"
#include "hosts/posix/emergency.hpp"

namespace hosts::posix {
namespace {

constexpr std::string_view kBell = "\a";
constexpr std::string_view kScreenWriteFailed = "appgen: the screen cannot be written: ";
constexpr std::string_view kNothingWritten = "nothing was written";
constexpr std::size_t kReadChunk = 256;
// A sequence cut at the end of a read is completed by at most this many
// further reads of what has already arrived.
constexpr int kReadsPerWake = 4;

termios rawMode(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// For a terminal that only shows the screen: stray typing is not echoed into
// it, and its signal keys (Ctrl+C, Ctrl+Z) still work, since the program
// reads no key from it.
termios quietMode(termios t) {
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return t;
}

// The character that suspends the job at this terminal, if it has one.
std::optional<char> suspendCharacter(const termios& t) {
  const cc_t c = t.c_cc[VSUSP];
#ifdef _POSIX_VDISABLE
  if (c == static_cast<cc_t>(_POSIX_VDISABLE)) return std::nullopt;
#endif
  return static_cast<char>(c);
}

// The longest single wait; the callers wait again for what is left.
constexpr auto kLongestWait = std::chrono::seconds(60);

// The time left, for pselect(), to the nanosecond: the wait ends neither
// before the moment nor, as whole milliseconds would make it, up to one
// later, each time a key or a signal breaks into it.
timespec exactTimeout(KeyDecoder::Clock::duration d) {
  if (d <= d.zero()) return timespec{0, 0};
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<decltype(d)>(d, kLongestWait))
          .count();
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return timespec{static_cast<time_t>(ns / kPerSecond), static_cast<long>(ns % kPerSecond)};
}

// Which of two descriptors can be read; -1 stands for none.
struct Readable {
  bool interrupted = false;  // by a signal: nothing is known
  bool failed = false;       // the wait itself failed
  bool first = false;
  bool second = false;
};

// Waits at most `left` until `first` or `second` can be read (or has hung
// up, which a read then tells).
Readable waitReadable(int first, int second, KeyDecoder::Clock::duration left) {
  Readable result;
  int ready = 0;
  if (first < FD_SETSIZE && second < FD_SETSIZE) {
    fd_set set;
    FD_ZERO(&set);
    if (first >= 0) FD_SET(first, &set);
    if (second >= 0) FD_SET(second, &set);
    const timespec wait = exactTimeout(left);
    ready = pselect(std::max(first, second) + 1, &set, nullptr, nullptr, &wait, nullptr);
    if (ready > 0) {
      result.first = first >= 0 && FD_ISSET(first, &set);
      result.second = second >= 0 && FD_ISSET(second, &set);
    }
  } else {
    // Beyond what a descriptor set holds: whole milliseconds, rounded up so
    // the wait never ends early. poll() leaves out a negative descriptor.
    std::array<pollfd, 2> fds{{{first, POLLIN, 0}, {second, POLLIN, 0}}};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(
        std::clamp<KeyDecoder::Clock::duration>(left, left.zero(), kLongestWait));
    ready = poll(fds.data(), fds.size(), static_cast<int>(ms.count()));
    if (ready > 0) {
      result.first = fds[0].revents != 0;
      result.second = fds[1].revents != 0;
    }
  }
  if (ready < 0) {
    result.interrupted = errno == EINTR || errno == EAGAIN;
    result.failed = !result.interrupted;
  }
  return result;
}

// A pipe whose ends do not block and are not passed on to another program.
bool openSelfPipe(std::array<int, 2>& ends) {
  if (pipe(ends.data()) != 0) return false;
  for (int fd : ends) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status | O_NONBLOCK) != 0 ||
        fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      for (int end : ends) close(end);
      return false;
    }
  }
  return true;
}

std::string synchronized(std::string_view frame) {
  std::string s(console::kBeginSynchronized);
  s += frame;
  s += console::kEndSynchronized;
  return s;
}

}  // namespace

TerminalHost::TerminalHost(int input, int output) : input_(input), output_(output) {
  keysFromTerminal_ = isatty(input_) == 1;
  outputIsTerminal_ = isatty(output_) == 1;
  const int candidate = keysFromTerminal_ ? input_ : outputIsTerminal_ ? output_ : -1;
  termios found{};
  if (candidate >= 0 && tcgetattr(candidate, &found) == 0) {
    settingsFd_ = candidate;
    saved_ = found;
    session_ = keysFromTerminal_ ? rawMode(found) : quietMode(found);
  }

  const bool terminal = settingsFd_ >= 0 || outputIsTerminal_;
  if (terminal && !openSelfPipe(wake_)) wake_ = {-1, -1};
  const bool jobControl = wake_[1] >= 0 && emergency::jobControlAvailable();
  if (keysFromTerminal_ && jobControl && saved_) suspendKey_ = suspendCharacter(*saved_);
  size_ = readSize();

  // Until the first frame the cursor stays where the shell left it.
  restore_ = console::restoreSequence(std::nullopt);
  console::emergency::setRestoreSequence(restore_);
  emergency::Session session;
  session.output = output_;
  session.settingsFd = settingsFd_;
  if (saved_) session.settings = *saved_;
  session.wake = wake_[1];
  session.jobControl = jobControl;
  emergency::begin(session);

  enter(TCSAFLUSH);
  if (!fits(size_)) showNotice();
}

TerminalHost::~TerminalHost() {
  leave();
  emergency::end();
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void TerminalHost::enter(int action) {
  if (saved_) tcsetattr(settingsFd_, action, &session_);
  writeAll(console::sessionStart());
}

void TerminalHost::leave() {
  std::string bytes = std::move(pending_);
  pending_.clear();
  bytes += restore_;
  writeAll(bytes);
  // The cursor and the colours are the shell's now.
  terminal_ = {};
  // Keys typed at a terminal that only showed the screen were never meant
  // for the shell: they go.
  if (saved_) tcsetattr(settingsFd_, keysFromTerminal_ ? TCSADRAIN : TCSAFLUSH, &*saved_);
}

void TerminalHost::present(const Screen& screen) {
  // Also what failed before the first frame, at the session's start.
  endIfOutputFailed();
  // The sweep shows the same screen again before its pause: nothing to do.
  if (pending_.empty() && shown_ && *shown_ == screen) return;
  wanted_ = screen;
  if (fits(size_)) {
    show(screen);
  } else {
    // The program goes on under the notice; only the bell gets through.
    if (!noticeShown_) showNotice();
    if (!pending_.empty()) {
      writeAll(pending_);
      pending_.clear();
    }
  }
  endIfOutputFailed();
}

void TerminalHost::show(const Screen& screen) {
  const Screen* before = shown_ ? &*shown_ : nullptr;
  if (before && *before == screen) {
    if (!pending_.empty()) writeAll(pending_);
    pending_.clear();
    return;
  }
  std::string frame = before ? render(before, screen, terminal_) : fullRepaint(screen, terminal_);
  if (needsSynchronizedOutput(before, screen)) frame = synchronized(frame);
  frame += pending_;
  pending_.clear();
  // The emergency ways out leave the cursor where this frame puts it.
  setRestore(positionOf(screen.cursor));
  shown_ = screen;
  if (!frame.empty()) writeAll(frame);
}

void TerminalHost::showNotice() {
  shown_.reset();
  terminal_ = {};
  noticeShown_ = true;
  setRestore(belowNotice(size_));
  writeAll(synchronized(sizeNotice(size_)));
}

void TerminalHost::repaint() {
  size_ = readSize();
  shown_.reset();
  terminal_ = {};
  noticeShown_ = false;
  if (!fits(size_)) {
    showNotice();
  } else if (wanted_) {
    show(*wanted_);
  }
}

void TerminalHost::setRestore(TerminalPosition at) {
  if (restoreAt_ && restoreAt_->row == at.row && restoreAt_->col == at.col) return;
  restoreAt_ = at;
  restore_ = console::restoreSequence(at);
  console::emergency::setRestoreSequence(restore_);
}

TerminalSize TerminalHost::readSize() const {
  winsize ws{};
  if (outputIsTerminal_ && ioctl(output_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return console::kScreenSize;
}

void TerminalHost::beep() {
  pending_ += kBell;
}

TerminalHost::Events TerminalHost::takeEvents() {
  Events events;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(wake_[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return events;
    for (char byte : std::string_view(buffer, static_cast<std::size_t>(n))) {
      // A burst of one kind is one event.
      if (byte == emergency::kSuspend) events.suspend = true;
      if (byte == emergency::kContinued) events.continued = true;
      if (byte == emergency::kResized) events.resized = true;
    }
  }
}

void TerminalHost::handleEvents() {
  const Events events = takeEvents();
  if (events.suspend) {
    suspendAndResume();
  } else if (events.continued) {
    // Stopped by someone else (SIGSTOP): the shell may have taken the
    // terminal meanwhile.
    enter(TCSADRAIN);
    repaint();
  } else if (events.resized) {
    repaint();
  }
}

void TerminalHost::suspendAndResume() {
  leave();
  emergency::stopProcess();
  // Continued. Whatever happened meanwhile (the shell's output, a resize,
  // settings changed) is covered by entering again and repainting it all.
  takeEvents();
  enter(TCSADRAIN);
  repaint();
}

ReadResult TerminalHost::readKey(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Bytes that have already arrived finish a sequence before its time is
    // judged to have run out.
    if (decoder_.deadline() && !closed_) pump(Clock::now());
    decoder_.advance(Clock::now());
    if (auto key = decoder_.take()) return {console::ReadStatus::Key, *key};
    if (closed_) return {console::ReadStatus::Closed, {}};
    const auto now = Clock::now();
    if (now >= deadline) {
      // Do not wait, but take what has already arrived.
      pump(now);
      if (auto key = decoder_.take()) return {console::ReadStatus::Key, *key};
      return {closed_ ? console::ReadStatus::Closed : console::ReadStatus::Timeout, {}};
    }
    // Wake up early when an unfinished sequence settles.
    auto until = deadline;
    if (auto settles = decoder_.deadline()) until = std::min(until, *settles);
    pump(until);
  }
}

void TerminalHost::sleep(Duration duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(deadline);
}

void TerminalHost::pump(Clock::time_point until) {
  // No self-pipe, or input that has ended and is only waited past: -1.
  const Readable ready = waitReadable(wake_[0], closed_ ? -1 : input_, until - Clock::now());
  if (ready.failed) closeInput();
  if (ready.failed || ready.interrupted) return;
  if (!closed_ && !ready.second) inputQuietAt_ = Clock::now();
  if (ready.first) handleEvents();
  // Input that can be read, or has hung up: the read tells which.
  if (!closed_ && ready.second) readAvailable();
  // The repaint after a resize, a suspend or a continue may have failed.
  endIfOutputFailed();
}

bool TerminalHost::inputWaiting() {
  pollfd fd{input_, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) return true;
  inputQuietAt_ = Clock::now();
  return false;
}

void TerminalHost::readAvailable() {
  char buffer[kReadChunk];
  for (int reads = 0; reads < kReadsPerWake;) {
    const ssize_t n = read(input_, buffer, sizeof buffer);
    if (n > 0) {
      feedKeys(std::string_view(buffer, static_cast<std::size_t>(n)));
      ++reads;
      // A sequence or character cut at the end of this read is completed
      // from what has already arrived.
      if (!decoder_.deadline() || !inputWaiting()) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // End of input (0), or EIO when the terminal is gone.
    closeInput();
    return;
  }
}

void TerminalHost::feedKeys(std::string_view bytes) {
  if (!suspendKey_) {
    decoder_.feed(bytes, inputQuietAt_, Clock::now());
    return;
  }
  for (;;) {
    const std::size_t at = bytes.find(*suspendKey_);
    decoder_.feed(bytes.substr(0, at), inputQuietAt_, Clock::now());
    if (at == std::string_view::npos) return;
    suspendAndResume();
    bytes.remove_prefix(at + 1);
  }
}

void TerminalHost::closeInput() {
  closed_ = true;
  decoder_.finish();
}

void TerminalHost::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (!outputBroken_ && done < bytes.size()) {
    const ssize_t n = write(output_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fd{output_, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else {
      // A full device, a closed descriptor, the terminal gone: nothing more
      // can be shown.
      outputBroken_ = true;
      outputError_ = n < 0 ? errno : 0;
    }
  }
}

void TerminalHost::endIfOutputFailed() {
  if (!outputBroken_ || outputFailureReported_) return;
  outputFailureReported_ = true;
  std::string line(kScreenWriteFailed);
  line += outputError_ != 0 ? std::string_view(std::strerror(outputError_)) : kNothingWritten;
  line += '\n';
  // Standard error may be gone too; there is nobody else to tell.
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  throw console::ProgramEnd{console::kExitFatal};
}

}  // namespace hosts::posix
