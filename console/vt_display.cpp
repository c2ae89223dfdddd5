#include "console/vt_display.hpp"

#include <cstdio>
#include <utility>

#include "console/console.hpp"

namespace console {
namespace {

constexpr std::string_view kBell = "\a";

}  // namespace

VtDisplay::VtDisplay(ByteSink& sink, const TerminalStyle& style, SessionModes modes)
    : sink_(sink), style_(style), modes_(modes) {
  size_ = sink_.size();
  restore_ = restoreSequence(std::nullopt, BelowCursor::Kept, modes_);
  sink_.keepRestore(restore_);
}

void VtDisplay::begin() {
  std::string bytes = sessionStart(modes_);
  bytes += redraw();
  flush(std::move(bytes));
}

void VtDisplay::end() {
  // A screen that waited for the output goes out whatever the output
  // holds: it is the last one, and the one left visible.
  if (deferred_ && waiting_) {
    deferred_ = false;
    if (showsScreen(size_)) flush(frameFor(*waiting_));
  }
  flush(restore_);
  // The cursor and the colours are the shell's now.
  terminal_ = {};
}

void VtDisplay::present(const Screen& screen, bool ringBell) {
  std::string frame;
  deferred_ = false;
  if (shown_ && drawn_ && *drawn_ == screen) {
    // The sweep shows the same screen again before its pause: no frame,
    // and no copy of it. A screen that waited for the output is no longer
    // wanted: this one is shown already.
    waiting_.reset();
  } else if (!outputBroken_ && !sink_.drained()) {
    // The frame before has not left yet: this one waits, and the steps in
    // between are never sent.
    waiting_ = screen;
    deferred_ = true;
    return;
  } else if (showsScreen(size_)) {
    frame = frameFor(screen);
  } else {
    // The program goes on under the notice; only the bell gets through.
    waiting_ = screen;
    if (!noticeShown_) frame = noticeFrame();
  }
  flush(std::move(frame), ringBell);
}

void VtDisplay::presentDeferred() {
  if (!deferred_ || !waiting_ || !sink_.drained()) return;
  const Screen next = *waiting_;
  present(next);
}

void VtDisplay::repaint() {
  flush(redraw());
}

// One bell a frame, however many keys the frame refused: a paste of
// refused characters rings once, not once for each.
void VtDisplay::beep() {
  if (pending_.find(kBell) == std::string::npos) pending_ += kBell;
}

std::string VtDisplay::frameFor(const Screen& screen) {
  // On a terminal of 24 rows, the rows of the screen it shows.
  view_ = viewOf(size_, screen).value_or(ScreenView{});
  std::optional<Screen> moved;
  if (!(view_ == ScreenView{})) moved = viewedScreen(screen, view_);
  const Screen& viewed = moved ? *moved : screen;
  // Erases to the end of a row or of the screen are kept within the
  // screen unless it fills the terminal.
  TerminalStyle style = style_;
  style.rows = view_.rows;
  style.fillsTerminal = size_ == TerminalSize{view_.rows, kColumns};
  std::string frame = frameBetween(shown_ ? &*shown_ : nullptr, viewed, terminal_, style);
  // The emergency ways out leave the cursor where this frame puts it; blank
  // rows from there on go back to the terminal's own colours, so that the
  // shell's cursor and text do not take the last screen's.
  const TerminalPosition at = positionOf(viewed.cursor);
  setRestore(at, onlyBlanksFrom(viewed, at) ? BelowCursor::Erased : BelowCursor::Kept);
  shown_ = viewed;
  drawn_ = screen;
  // Last: `screen` may be the one that waited.
  waiting_.reset();
  return frame;
}

std::string VtDisplay::noticeFrame() {
  shown_.reset();
  terminal_ = {};
  noticeShown_ = true;
  setRestore(belowNotice(size_));
  return synchronized(sizeNotice(size_));
}

std::string VtDisplay::redraw() {
  size_ = sink_.size();
  shown_.reset();
  terminal_ = {};
  noticeShown_ = false;
  if (!showsScreen(size_)) return noticeFrame();
  if (waiting_) return frameFor(*waiting_);
  if (drawn_) return frameFor(*drawn_);
  return {};
}

void VtDisplay::setRestore(TerminalPosition at, BelowCursor below) {
  if (restoreAt_ && *restoreAt_ == at && restoreBelow_ == below) return;
  restoreAt_ = at;
  restoreBelow_ = below;
  restore_ = restoreSequence(at, below, modes_);
  sink_.keepRestore(restore_);
}

void VtDisplay::flush(std::string bytes, bool ringBell) {
  if (ringBell) {
    bytes += pending_;
    pending_.clear();
  }
  if (bytes.empty() || outputBroken_) return;
  // A full device, a closed output, the terminal gone: nothing more can be
  // shown.
  if (!sink_.write(bytes)) outputBroken_ = true;
}

void VtDisplay::endIfOutputFailed() {
  if (!outputBroken_ || outputFailureReported_) return;
  outputFailureReported_ = true;
  std::string line(kScreenWriteFailed);
  line += sink_.failure();
  line += '\n';
  // Standard error may be gone too; there is nobody else to tell.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  throw ProgramEnd{kExitFatal};
}

}  // namespace console
