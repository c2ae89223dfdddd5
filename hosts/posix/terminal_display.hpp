// The display: what the terminal shows and what the program wants shown,
// the terminal's cursor and pen as far as known, its size and the notice
// when it is too small, the restore sequence the emergency ways out write,
// and the pending bell. Every byte for the terminal leaves through one
// flush, which also carries the bell.
#pragma once

#include <optional>
#include <string>

#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "console/terminal_style.hpp"

namespace hosts::posix {

class TerminalDisplay {
 public:
  // Until the first frame the emergency ways out leave the cursor where the
  // shell left it. Writes nothing yet. Frames are drawn in `style`.
  explicit TerminalDisplay(int output, const console::TerminalStyle& style = {});
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // The terminal's modes set as the program needs them and everything drawn
  // anew: at the start, and after the terminal was someone else's.
  void begin();
  // The last screen left visible, the cursor shown where it stands, the
  // colours reset and autowrap on: the terminal is the shell's now.
  void end();

  void present(const console::Screen& screen);
  // The terminal's content is unknown (a resize): the size is read again and
  // everything drawn anew.
  void repaint();
  void beep();

  // The terminal's size as last read.
  console::TerminalSize size() const { return size_; }

  // A screen that could not be written (a full device, a closed output, an
  // I/O error) ends the program at once: one line on standard error names
  // the cause, and console::ProgramEnd unwinds with status 1. Called where
  // the host may end the program, never while it is being taken down.
  void endIfOutputFailed();

 private:
  // The frame that takes the terminal from what it shows to `screen`.
  std::string frameFor(const console::Screen& screen);
  std::string noticeFrame();
  // Forgets what the terminal shows, reads its size again, and returns what
  // draws the wanted screen or the notice.
  std::string redraw();
  void setRestore(console::TerminalPosition at,
                  console::BelowCursor below = console::BelowCursor::Kept);
  console::TerminalSize readSize() const;
  // Writes `bytes`, then the pending bell.
  void flush(std::string bytes);
  void writeAll(const std::string& bytes);

  int output_;
  console::TerminalStyle style_;
  bool outputIsTerminal_ = false;
  console::TerminalSize size_ = console::kScreenSize;
  std::optional<console::Screen> wanted_;  // the last screen presented
  std::optional<console::Screen> shown_;   // what the terminal shows, when known
  console::TerminalState terminal_;        // its cursor and pen, as far as known
  bool noticeShown_ = false;
  std::optional<console::TerminalPosition> restoreAt_;
  console::BelowCursor restoreBelow_ = console::BelowCursor::Kept;
  std::string restore_;
  std::string pending_;  // bytes for the next flush (the bell)
  bool outputBroken_ = false;
  int outputError_ = 0;  // the error number of the write that failed
  bool outputFailureReported_ = false;
};

}  // namespace hosts::posix
