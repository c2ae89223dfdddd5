// The console session: while one lives, the console is in the program's
// mode (console_state.hpp: the input mode, CP437, the CGA palette, the
// cursor hidden) and the emergency ways out (emergency.hpp) are installed.
// Its leave() gives the console back as it was found. It draws nothing:
// that is the display's.
#pragma once

#include <windows.h>

#include <optional>

#include "hosts/windows/console_state.hpp"

namespace hosts::windows {

class ConsoleSession {
 public:
  // Enters the session on the console `found`. The emergency ways out write
  // their restore bytes to `byteOutput`, a file or a pipe, when there is one.
  // With `virtualTerminal` the console interprets VT sequences meanwhile and
  // the restore bytes go to it as text.
  ConsoleSession(const ConsoleState& found, HANDLE byteOutput, bool virtualTerminal = false);
  // Takes the emergency ways out away again.
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Set when Ctrl+C comes as a control event; there is one only while keys
  // come from the console, since otherwise Ctrl+C ends the program.
  HANDLE breakEvent() const { return breakEvent_; }

  // Puts everything of the console back as found, its cursor at `cursor`
  // (screen buffer coordinates) when one is given.
  void leave(std::optional<COORD> cursor);

 private:
  ConsoleState found_;
  HANDLE breakEvent_ = nullptr;
};

}  // namespace hosts::windows
