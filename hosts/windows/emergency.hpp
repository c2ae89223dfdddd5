// The Windows host's emergency ways out: the console's close event (logoff
// and shutdown never reach a program that loads user32, as this one does),
// Ctrl+C when it ends the program rather than being a key, a crash and
// std::terminate. Each gives the console back as it was found
// (console_state.hpp), writes the restore bytes to an output that is a file
// or a pipe, and removes the writer's temporary file; all they need is
// prepared beforehand, while the program runs. The control handler runs on
// a thread of its own, and the crash filter may run anywhere: neither
// allocates.
//
// Ctrl+C and Ctrl+Break arrive as control events on a console whose input
// mode still treats them as signals (wine sends them so even when it does
// not). While keys come from the console they are a key: the handler sets
// the session's break event and the host reads it as Ctrl+C.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/emergency.hpp"
#include "hosts/windows/console_state.hpp"

namespace hosts::windows::emergency {

// The longest restore sequence and temporary path that are kept.
inline constexpr std::size_t kMaxRestoreBytes = 128;
inline constexpr std::size_t kMaxTemporaryPath = 4096;

struct Session {
  ConsoleState found;           // the console to give back
  HANDLE breakEvent = nullptr;  // set for Ctrl+C while it is a key
  HANDLE byteOutput = nullptr;  // where the restore bytes go: a file or a pipe
  // The restore bytes go to the console itself as text (the VT way).
  bool restoreOnConsole = false;
};

// Installs the control handler and the crash filter for `session`; end()
// takes them away again. One session at a time.
void begin(const Session& session);
void end();

// Where the console's cursor is left, kept up to date with each frame.
void setCursor(std::optional<COORD> at);

// The bytes a way out writes to an output that is a file or a pipe, kept
// up to date before each frame; a sequence longer than kMaxRestoreBytes is
// ignored.
void setRestoreSequence(std::string_view bytes);

// Gives the console back, writes the restore bytes and removes the guarded
// temporary file; once per session. Safe on any thread.
void restoreTerminal();

// Calls `create` and makes the file it names the one a way out removes
// (forms::FileSystem::guardTemporary); a way out on another thread waits
// until it is guarded. A name too long to keep, or no valid UTF-8, is not
// kept.
std::string guardTemporary(const std::function<std::string()>& create);
// Nothing removes the guarded file any more.
void releaseTemporary();
// Removes the guarded temporary file, if one is left.
void removeGuardedTemporary();

// What the way out of an escaped exception calls (console::emergency::runGuarded).
console::emergency::HostWayOut wayOut();

}  // namespace hosts::windows::emergency
