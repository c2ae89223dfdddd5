// The Windows side of the emergency ways out (console/emergency.hpp): the
// console's close, logoff and shutdown events, Ctrl+C when it ends the
// program rather than being a key, a crash and std::terminate. Each gives
// the console back as it was found (console_state.hpp), writes the restore
// bytes to an output that is a file or a pipe, and removes the writer's
// temporary file; all they need is prepared beforehand, while the program
// runs. The control handler runs on a thread of its own, and the crash
// filter may run anywhere: neither allocates.
//
// Ctrl+C and Ctrl+Break arrive as control events on a console whose input
// mode still treats them as signals (wine sends them so even when it does
// not). While keys come from the console they are a key: the handler sets
// the session's break event and the host reads it as Ctrl+C.
#pragma once

#include <windows.h>

#include <optional>

#include "console/emergency.hpp"
#include "hosts/windows/console_state.hpp"

namespace hosts::windows::emergency {

struct Session {
  ConsoleState found;           // the console to give back
  HANDLE breakEvent = nullptr;  // set for Ctrl+C while it is a key
  HANDLE byteOutput = nullptr;  // where the restore bytes go: a file or a pipe
};

// Installs the control handler and the crash filter for `session`; end()
// takes them away again. One session at a time.
void begin(const Session& session);
void end();

// Where the console's cursor is left, kept up to date with each frame.
void setCursor(std::optional<COORD> at);

}  // namespace hosts::windows::emergency
