#include "hosts/posix/terminal_display.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/console.hpp"
#include "console/render.hpp"
#include "hosts/posix/emergency.hpp"

namespace hosts::posix {
namespace {

constexpr std::string_view kBell = "\a";
constexpr std::string_view kScreenWriteFailed = "appgen: the screen cannot be written: ";
constexpr std::string_view kNothingWritten = "nothing was written";

}  // namespace

TerminalDisplay::TerminalDisplay(int output, const console::TerminalStyle& style)
    : output_(output), style_(style), outputIsTerminal_(isatty(output) == 1) {
  size_ = readSize();
  restore_ = console::restoreSequence(std::nullopt);
  emergency::setRestoreSequence(restore_);
}

void TerminalDisplay::begin() {
  std::string bytes = console::sessionStart();
  bytes += redraw();
  flush(std::move(bytes));
}

void TerminalDisplay::end() {
  flush(restore_);
  // The cursor and the colours are the shell's now.
  terminal_ = {};
}

void TerminalDisplay::present(const console::Screen& screen) {
  // The sweep shows the same screen again before its pause: no frame, and
  // no copy of it.
  const bool unchanged = shown_ && *shown_ == screen;
  std::string frame;
  if (!unchanged) {
    wanted_ = screen;
    // The program goes on under the notice; only the bell gets through.
    if (console::fits(size_)) {
      frame = frameFor(screen);
    } else if (!noticeShown_) {
      frame = noticeFrame();
    }
  }
  flush(std::move(frame));
}

void TerminalDisplay::repaint() {
  flush(redraw());
}

void TerminalDisplay::beep() {
  pending_ += kBell;
}

std::string TerminalDisplay::frameFor(const console::Screen& screen) {
  // Erases to the end of a row or of the screen are kept within the
  // screen unless it fills the terminal.
  console::TerminalStyle style = style_;
  style.fillsTerminal = size_ == console::kScreenSize;
  std::string frame = console::frameBetween(shown_ ? &*shown_ : nullptr, screen, terminal_, style);
  // The emergency ways out leave the cursor where this frame puts it; blank
  // rows from there on go back to the terminal's own colours, so that the
  // shell's cursor and text do not take the last screen's.
  const console::TerminalPosition at = positionOf(screen.cursor);
  setRestore(at, console::onlyBlanksFrom(screen, at) ? console::BelowCursor::Erased
                                                     : console::BelowCursor::Kept);
  shown_ = screen;
  return frame;
}

std::string TerminalDisplay::noticeFrame() {
  shown_.reset();
  terminal_ = {};
  noticeShown_ = true;
  setRestore(belowNotice(size_));
  return console::synchronized(console::sizeNotice(size_));
}

std::string TerminalDisplay::redraw() {
  size_ = readSize();
  shown_.reset();
  terminal_ = {};
  noticeShown_ = false;
  if (!console::fits(size_)) return noticeFrame();
  if (wanted_) return frameFor(*wanted_);
  return {};
}

void TerminalDisplay::setRestore(console::TerminalPosition at, console::BelowCursor below) {
  if (restoreAt_ && *restoreAt_ == at && restoreBelow_ == below) return;
  restoreAt_ = at;
  restoreBelow_ = below;
  restore_ = console::restoreSequence(at, below);
  emergency::setRestoreSequence(restore_);
}

console::TerminalSize TerminalDisplay::readSize() const {
  winsize ws{};
  if (outputIsTerminal_ && ioctl(output_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return console::kScreenSize;
}

void TerminalDisplay::flush(std::string bytes) {
  bytes += pending_;
  pending_.clear();
  if (!bytes.empty()) writeAll(bytes);
}

void TerminalDisplay::writeAll(const std::string& bytes) {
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

void TerminalDisplay::endIfOutputFailed() {
  if (!outputBroken_ || outputFailureReported_) return;
  outputFailureReported_ = true;
  std::string line(kScreenWriteFailed);
  line += outputError_ != 0 ? std::string_view(std::strerror(outputError_)) : kNothingWritten;
  line += '\n';
  // Standard error may be gone too; there is nobody else to tell.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  throw console::ProgramEnd{console::kExitFatal};
}

}  // namespace hosts::posix
