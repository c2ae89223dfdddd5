#include "hosts/posix/terminal_output.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosts/posix/emergency.hpp"

namespace hosts::posix {
namespace {

constexpr std::string_view kNothingWritten = "nothing was written";

}  // namespace

TerminalOutput::TerminalOutput(int output)
    : output_(output), outputIsTerminal_(isatty(output) == 1) {}

void TerminalOutput::useLink(TelnetLink* link) {
  link_ = link;
}

bool TerminalOutput::write(std::string_view bytes) {
  if (link_ != nullptr) return writeRaw(link_->send(bytes));
  return writeRaw(bytes);
}

bool TerminalOutput::writeRaw(std::string_view bytes) {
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
