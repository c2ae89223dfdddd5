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

namespace hosts::posix {

class TerminalDisplay {
 public:
  // Until the first frame the emergency ways out leave the cursor where the
  // shell left it. Writes nothing yet.
  explicit TerminalDisplay(int output);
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

 private:
  // The frame that takes the terminal from what it shows to `screen`.
  std::string frameFor(const console::Screen& screen);
  std::string noticeFrame();
  // Forgets what the terminal shows, reads its size again, and returns what
  // draws the wanted screen or the notice.
  std::string redraw();
  void setRestore(console::TerminalPosition at);
  console::TerminalSize readSize() const;
  // Writes `bytes`, then the pending bell.
  void flush(std::string bytes);
  void writeAll(const std::string& bytes);

  int output_;
  bool outputIsTerminal_ = false;
  console::TerminalSize size_ = console::kScreenSize;
  std::optional<console::Screen> wanted_;  // the last screen presented
  std::optional<console::Screen> shown_;   // what the terminal shows, when known
  console::TerminalState terminal_;        // its cursor and pen, as far as known
  bool noticeShown_ = false;
  std::optional<console::TerminalPosition> restoreAt_;
  std::string restore_;
  std::string pending_;  // bytes for the next flush (the bell)
  bool outputBroken_ = false;
};

}  // namespace hosts::posix
