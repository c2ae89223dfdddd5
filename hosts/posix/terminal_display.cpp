#include "hosts/posix/terminal_display.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "console/emergency.hpp"
#include "console/render.hpp"

namespace hosts::posix {
namespace {

constexpr std::string_view kBell = "\a";

std::string synchronized(std::string_view frame) {
  std::string s(console::kBeginSynchronized);
  s += frame;
  s += console::kEndSynchronized;
  return s;
}

}  // namespace

TerminalDisplay::TerminalDisplay(int output)
    : output_(output), outputIsTerminal_(isatty(output) == 1) {
  size_ = readSize();
  restore_ = console::restoreSequence(std::nullopt);
  console::emergency::setRestoreSequence(restore_);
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
  const console::Screen* before = shown_ ? &*shown_ : nullptr;
  std::string frame = before ? render(before, screen, terminal_) : fullRepaint(screen, terminal_);
  if (needsSynchronizedOutput(before, screen)) frame = synchronized(frame);
  // The emergency ways out leave the cursor where this frame puts it.
  setRestore(positionOf(screen.cursor));
  shown_ = screen;
  return frame;
}

std::string TerminalDisplay::noticeFrame() {
  shown_.reset();
  terminal_ = {};
  noticeShown_ = true;
  setRestore(belowNotice(size_));
  return synchronized(sizeNotice(size_));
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

void TerminalDisplay::setRestore(console::TerminalPosition at) {
  if (restoreAt_ && restoreAt_->row == at.row && restoreAt_->col == at.col) return;
  restoreAt_ = at;
  restore_ = console::restoreSequence(at);
  console::emergency::setRestoreSequence(restore_);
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
      outputBroken_ = true;  // the terminal is gone; nothing more can be shown
    }
  }
}

}  // namespace hosts::posix
