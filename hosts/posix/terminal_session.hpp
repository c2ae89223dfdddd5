// The terminal session: while one lives, the terminal is in the program's
// mode (raw when the keys come from it), the signal handlers of the
// emergency ways out are installed, and their self-pipe tells of a resize,
// a suspend or a continue. Its end puts the terminal's settings back as
// they were found. It writes no byte to the terminal: that is the display's.
#pragma once

#include <termios.h>

#include <array>
#include <optional>

namespace hosts::posix {

class TerminalSession {
 public:
  // When the input is a terminal: saves its settings and enters raw mode (no
  // echo, no line editing, no signal keys: Ctrl+C arrives as a key). When
  // only the output is one, no key is read from it: its echo is turned off,
  // its signal keys stay on. A descriptor that is not a terminal gets no
  // termios call. The emergency ways out write their bytes to `output`.
  TerminalSession(int input, int output);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The read end of the self-pipe, or -1 when there is none (no terminal).
  int wakeFd() const { return wake_[0]; }
  // The key that stops the process when it is read from the keys, if any:
  // the terminal's own suspend character (VSUSP: Ctrl+Z unless stty says
  // otherwise) as found at start, which with the signal keys off arrives as
  // a byte and never reaches the program. None when the terminal has it
  // disabled (stty susp undef), or without job control.
  std::optional<char> suspendKey() const { return suspendKey_; }

  // What the signal handlers told since the last call; a burst of one kind
  // is one event.
  struct Events {
    bool suspend = false;
    bool continued = false;
    bool resized = false;
  };
  Events takeEvents();

  // Gives the terminal its settings back, stops the process as job control
  // expects, and once it is continued takes the terminal again. The events
  // of the stop itself are dropped.
  void suspend();
  // Takes the terminal again after the process was stopped by someone else.
  void resume();

 private:
  // The session's settings; `action` is tcsetattr's.
  void enter(int action);
  // The settings as found.
  void leave();

  bool keysFromTerminal_ = false;
  int settingsFd_ = -1;  // the terminal whose settings are changed, or -1
  std::optional<termios> saved_;
  termios session_{};
  std::optional<char> suspendKey_;
  std::array<int, 2> wake_{-1, -1};  // the self-pipe of the signal handlers
};

}  // namespace hosts::posix
