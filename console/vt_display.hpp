// The display of a terminal that takes VT bytes: what the terminal shows and
// what the program wants shown, the terminal's cursor and pen as far as
// known, its size and the notice when it is too small, the restore sequence
// the emergency ways out write, and the pending bell. Every byte leaves
// through one flush, which also carries the bell, into the ByteSink the host
// provides (a POSIX descriptor, a Windows file, pipe or console).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/render.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "console/terminal_style.hpp"

namespace console {

// Where a VT display's bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes all of `bytes`, to be written in order; a sink that must not
  // wait keeps what the output has no room for yet. False when they could
  // not be written: the output is then taken as gone, and the display
  // writes nothing more to it.
  virtual bool write(std::string_view bytes) = 0;
  // Why the last write failed, in words ("No space left on device").
  virtual std::string failure() const = 0;
  // The terminal's size now; kScreenSize where there is nothing to ask.
  virtual TerminalSize size() = 0;
  // The bytes that hand the terminal back, each time they change: the
  // emergency ways out of the host write them.
  virtual void keepRestore(std::string_view restore) = 0;
  // Whether what was written before has left, as far as the sink can see
  // (the output queue of a terminal or socket, the caller's known rate).
  // The display sends no further frame until it has: a slow link then gets
  // the newest screen, not every screen in between.
  virtual bool drained() { return true; }
};

// How the line on standard error that ends the program begins when the
// screen cannot be written; the sink's failure() follows.
inline constexpr std::string_view kScreenWriteFailed = "appgen: the screen cannot be written: ";

class VtDisplay {
 public:
  // Until the first frame the emergency ways out leave the cursor where the
  // shell left it. Writes nothing yet. Frames are drawn in `style`.
  // The session asks for `modes` at its start and gives them back on every
  // way out.
  explicit VtDisplay(ByteSink& sink, const TerminalStyle& style = {}, SessionModes modes = {});
  VtDisplay(const VtDisplay&) = delete;
  VtDisplay& operator=(const VtDisplay&) = delete;

  // The terminal's modes set as the program needs them and everything drawn
  // anew: at the start, and after the terminal was someone else's.
  void begin();
  // The last screen left visible, the cursor shown where it stands, the
  // colours reset and autowrap on: the terminal is the shell's now.
  void end();

  // With `ringBell` false the pending bell waits for a later frame: more
  // keys are already waiting, and all they refuse ring once.
  void present(const Screen& screen, bool ringBell = true);
  // Whether a presented screen waits for the output to drain, and sending
  // it once it has (the difference from what was sent to the newest screen).
  bool deferred() const { return deferred_; }
  void presentDeferred();
  // The terminal's content is unknown (a resize): the size is read again and
  // everything drawn anew.
  void repaint();
  void beep();

  // The terminal's size as last read.
  TerminalSize size() const { return size_; }
  // Whether the terminal shows the notice rather than the screen: keys then
  // wait until it shows the screen again.
  bool showsNotice() const { return noticeShown_; }
  // The part of the screen the terminal shows (ScreenView): a mouse report's
  // row on the terminal is row + firstRow - 1 of the screen.
  ScreenView view() const { return view_; }

  // A screen that could not be written (a full device, a closed output, an
  // I/O error) ends the program at once: one line on standard error names
  // the cause, and ProgramEnd unwinds with status 1. Called where the host
  // may end the program, never while it is being taken down.
  void endIfOutputFailed();
  // The output failed after a write had returned, while it sent what that
  // write left waiting.
  void outputFailed() { outputBroken_ = true; }

 private:
  // The frame that takes the terminal from what it shows to `screen`.
  std::string frameFor(const Screen& screen);
  std::string noticeFrame();
  // Forgets what the terminal shows, reads its size again, and returns what
  // draws the wanted screen or the notice.
  std::string redraw();
  void setRestore(TerminalPosition at, BelowCursor below = BelowCursor::Kept);
  // Writes `bytes`, then the pending bell.
  void flush(std::string bytes, bool ringBell = true);

  ByteSink& sink_;
  TerminalStyle style_;
  SessionModes modes_;
  TerminalSize size_ = kScreenSize;
  // The last screen presented is the one that waits when there is one
  // (for the output to drain, or under the notice), else the one drawn.
  std::optional<Screen> waiting_;
  std::optional<Screen> drawn_;  // the last screen drawn, as presented
  std::optional<Screen> shown_;  // what the terminal shows (in its view), when known
  ScreenView view_;
  TerminalState terminal_;  // its cursor and pen, as far as known
  bool noticeShown_ = false;
  std::optional<TerminalPosition> restoreAt_;
  BelowCursor restoreBelow_ = BelowCursor::Kept;
  std::string restore_;
  std::string pending_;  // bytes for the next flush (the bell)
  bool outputBroken_ = false;
  bool deferred_ = false;
  bool outputFailureReported_ = false;
};

}  // namespace console
