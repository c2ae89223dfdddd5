#include "hosts/posix/terminal_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The bytes a socket has not sent yet, where the system tells them; and
// the device numbers of pseudo-terminals.
#if defined(__linux__) && __has_include(<linux/sockios.h>)
#include <linux/sockios.h>
#endif
#if defined(__linux__) && __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "hosts/posix/emergency.hpp"

namespace hosts::posix {
namespace {

constexpr std::string_view kNothingWritten = "nothing was written";
constexpr double kBitsPerByte = 10;  // a start bit, eight bits, a stop bit

// The bytes waiting in the output queue of `fd`, or 0 where the system
// does not say (a pseudo-terminal's slave on Linux says 0 as well). On a
// TCP socket, the bytes not sent yet: those sent and not yet acknowledged
// are on their way, and a delayed acknowledgement is no slow link.
int queuedBytes([[maybe_unused]] int fd, [[maybe_unused]] bool socket) {
  int queued = 0;
#if defined(SIOCOUTQNSD)
  if (socket && ioctl(fd, SIOCOUTQNSD, &queued) == 0) return queued;
#endif
#if defined(SIOCOUTQ)
  if (socket) return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
#endif
#if defined(TIOCOUTQ)
  if (!socket) return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
#endif
  return 0;
}

// Whether the output queue of `fd` can show bytes waiting: not on a
// pseudo-terminal's slave on Linux, whose TIOCOUTQ says 0 however full it
// is, so the frames do not ask it each time. Elsewhere it is asked.
bool queueShown(int fd, bool socket) {
  if (socket) return true;
#if defined(__linux__) && defined(major)
  // The majors of the Unix98 pseudo-terminals' slaves (/dev/pts).
  constexpr unsigned kFirstPtySlaveMajor = 136;
  constexpr unsigned kPtySlaveMajors = 8;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISCHR(status.st_mode)) {
    const unsigned deviceMajor = major(status.st_rdev);
    if (deviceMajor >= kFirstPtySlaveMajor && deviceMajor < kFirstPtySlaveMajor + kPtySlaveMajors) {
      return false;
    }
  }
#endif
  return isatty(fd) == 1;
}

// A description of the terminal `fd` of the program's own, on which writes
// do not wait; -1 when there is none to open (no name, no permission) or
// the name leads to another device. Its flags are nobody else's, so nothing
// needs to be put back when the program ends.
int openOwnWriter(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return -1;
  const int own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat shared {};
  struct stat ours {};
  if (fstat(fd, &shared) != 0 || fstat(own, &ours) != 0 || !S_ISCHR(ours.st_mode) ||
      ours.st_rdev != shared.st_rdev) {
    close(own);
    return -1;
  }
  return own;
}

}  // namespace

TerminalOutput::TerminalOutput(int output)
    : output_(output), outputIsTerminal_(isatty(output) == 1) {
  struct stat status {};
  outputIsSocket_ = fstat(output, &status) == 0 && S_ISSOCK(status.st_mode);
  if (outputIsTerminal_) writer_ = openOwnWriter(output);
  queueShown_ = (outputIsTerminal_ || outputIsSocket_) && queueShown(output, outputIsSocket_);
}

TerminalOutput::~TerminalOutput() {
  if (writer_ >= 0) close(writer_);
}

void TerminalOutput::paceTo(long baud) {
  bytesPerSecond_ = baud > 0 ? static_cast<double>(baud) / kBitsPerByte : 0;
}

bool TerminalOutput::drained() {
  if (!waiting_.empty()) return false;
  if (pacedByAnswers_ || bytesPerSecond_ > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (pacedByAnswers_ && !pacer_.caughtUp(now)) return false;
    if (bytesPerSecond_ > 0 && now < busyUntil_) return false;
  }
  return !queueShown_ || queuedBytes(output_, outputIsSocket_) == 0;
}

void TerminalOutput::useLink(TelnetLink* link) {
  link_ = link;
}

bool TerminalOutput::write(std::string_view bytes) {
  sinceQuestion_ += bytes.size();
  return writeFramed(bytes);
}

bool TerminalOutput::writeFramed(std::string_view bytes) {
  if (link_ != nullptr) return writeRaw(link_->send(bytes));
  return writeRaw(bytes);
}

void TerminalOutput::paceByAnswers() {
  pacedByAnswers_ = true;
  askIfDue();
}

void TerminalOutput::askIfDue() {
  if (!pacedByAnswers_ || failed_) return;
  // Nothing written since the question before: nothing to ask about, but
  // for the first question.
  if (sinceQuestion_ == 0 && askedOnce_) return;
  askedOnce_ = true;
  const std::size_t written = std::exchange(sinceQuestion_, 0);
  if (pacer_.askAfter(written, std::chrono::steady_clock::now())) {
    writeFramed(console::kAttributesQuestion);
  }
}

void TerminalOutput::answered(int count) {
  pacer_.answered(count, std::chrono::steady_clock::now());
}

bool TerminalOutput::answerDue() {
  return pacedByAnswers_ && !failed_ && pacer_.answerDue(std::chrono::steady_clock::now());
}

bool TerminalOutput::writeRaw(std::string_view bytes) {
  if (failed_) return false;
  if (bytesPerSecond_ > 0) {
    // The time these bytes take on the caller's line, after those before.
    const auto now = std::chrono::steady_clock::now();
    const auto takes = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes.size()) / bytesPerSecond_));
    busyUntil_ = std::max(busyUntil_, now) + takes;
  }
  waiting_ += bytes;
  return sendWaiting();
}

long TerminalOutput::sendSome(std::string_view bytes) {
  if (writer_ >= 0) return ::write(writer_, bytes.data(), bytes.size());
#if defined(MSG_DONTWAIT)
  if (outputIsSocket_) return ::send(output_, bytes.data(), bytes.size(), MSG_DONTWAIT);
#endif
  // A pipe or a file, or a terminal of which no description of our own
  // could be opened: written as it is.
  return ::write(output_, bytes.data(), bytes.size());
}

bool TerminalOutput::sendWaiting() {
  while (!waiting_.empty() && !failed_) {
    const long n = sendSome(waiting_);
    if (n > 0) {
      waiting_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;  // no room now: the rest waits
    } else {
      // A full device, a closed descriptor, the terminal gone.
      error_ = n < 0 ? errno : 0;
      failed_ = true;
      waiting_.clear();
    }
  }
  return !failed_;
}

int TerminalOutput::waitingFor() const {
  if (waiting_.empty()) return -1;
  return writer_ >= 0 ? writer_ : output_;
}

bool TerminalOutput::finish() {
  while (sendWaiting() && !waiting_.empty()) {
    pollfd fd{waitingFor(), POLLOUT, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR && errno != EAGAIN) {
      error_ = errno;
      failed_ = true;
      waiting_.clear();
    }
  }
  return !failed_;
}

std::string TerminalOutput::failure() const {
  return std::string(error_ != 0 ? std::string_view(std::strerror(error_)) : kNothingWritten);
}

console::TerminalSize TerminalOutput::size() {
  if (link_ != nullptr) return link_->windowSize().value_or(console::kScreenSize);
  winsize ws{};
  if (outputIsTerminal_ && ioctl(output_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return console::kScreenSize;
}

void TerminalOutput::keepRestore(std::string_view restore) {
  emergency::setRestoreSequence(restore);
}

}  // namespace hosts::posix
