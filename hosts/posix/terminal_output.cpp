#include "hosts/posix/terminal_output.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The bytes a socket has not sent yet, where the system tells them.
#if defined(__linux__) && __has_include(<linux/sockios.h>)
#include <linux/sockios.h>
#endif

#include <cerrno>
#include <cstring>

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

}  // namespace

TerminalOutput::TerminalOutput(int output)
    : output_(output), outputIsTerminal_(isatty(output) == 1) {
  struct stat status {};
  outputIsSocket_ = fstat(output, &status) == 0 && S_ISSOCK(status.st_mode);
}

void TerminalOutput::paceTo(long baud) {
  bytesPerSecond_ = baud > 0 ? static_cast<double>(baud) / kBitsPerByte : 0;
}

bool TerminalOutput::drained() {
  if (bytesPerSecond_ > 0 && std::chrono::steady_clock::now() < busyUntil_) return false;
  if (!outputIsTerminal_ && !outputIsSocket_) return true;
  return queuedBytes(output_, outputIsSocket_) == 0;
}

void TerminalOutput::useLink(TelnetLink* link) {
  link_ = link;
}

bool TerminalOutput::write(std::string_view bytes) {
  if (link_ != nullptr) return writeRaw(link_->send(bytes));
  return writeRaw(bytes);
}

bool TerminalOutput::writeRaw(std::string_view bytes) {
  if (bytesPerSecond_ > 0) {
    // The time these bytes take on the caller's line, after those before.
    const auto now = std::chrono::steady_clock::now();
    const auto takes = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes.size()) / bytesPerSecond_));
    busyUntil_ = std::max(busyUntil_, now) + takes;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(output_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fd{output_, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else {
      // A full device, a closed descriptor, the terminal gone.
      error_ = n < 0 ? errno : 0;
      return false;
    }
  }
  return true;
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
