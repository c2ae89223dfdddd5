// The ways out that do not pass through the host's destructor: the
// console's close, logoff and shutdown events, Ctrl+C when it ends the
// program rather than being a key, and a crash. Each gives the console back
// as it was found and removes the writer's temporary file; all they need is
// prepared beforehand, while the program runs.
//
// Ctrl+C and Ctrl+Break arrive as control events on a console whose input
// mode still treats them as signals (wine sends them so even then). While
// keys come from the console they are a key: the handler sets the session's
// break event and the host reads it as Ctrl+C.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "hosts/windows/console_state.hpp"

namespace hosts::windows::emergency {

struct Session {
  ConsoleState found;           // the console to give back
  HANDLE breakEvent = nullptr;  // set for Ctrl+C while it is a key
  HANDLE byteOutput = nullptr;  // where the VT restore bytes go, for a file or a pipe
};

// Installs the control handler and the crash filter for `session`; end()
// takes them away again. One session at a time.
void begin(const Session& session);
void end();

// Where the cursor is left on the console, kept up to date with each frame.
void setCursor(std::optional<COORD> at);

// The VT bytes that end a session on a file or a pipe, kept up to date
// before each frame; a sequence longer than kMaxRestoreBytes is ignored.
inline constexpr std::size_t kMaxRestoreBytes = 128;
void setRestoreBytes(std::string_view bytes);

// Gives the console back and writes the restore bytes. Safe from the
// control handler's thread and from the crash filter; does it once.
void restore();

}  // namespace hosts::windows::emergency
