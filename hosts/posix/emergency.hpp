// The POSIX side of the emergency ways out (console/emergency.hpp): the
// signal handlers and what they act on while a terminal session lasts. A
// handler that ends the program only calls write, tcsetattr and unlink and
// then ends the process with the same signal, whose default action tells
// the parent what happened.
//
// Signals that ask for work rather than an ending (a resize, a suspend, a
// continue) only write one byte into the session's self-pipe; the host reads
// it in its own time.
#pragma once

#include <termios.h>

#include "console/emergency.hpp"

namespace hosts::posix::emergency {

// What the handlers act on while a terminal session lasts.
struct Session {
  int output = -1;          // where the restore bytes are written
  int settingsFd = -1;      // the terminal whose settings are put back; -1 for none
  termios settings{};       // the settings it had when the session began
  int wake = -1;            // write end of the self-pipe; -1: no resize or job control
  bool jobControl = false;  // whether a suspend key or SIGTSTP stops the process
};

// The bytes the handlers write into the self-pipe.
inline constexpr char kResized = 'W';
inline constexpr char kSuspend = 'Z';
inline constexpr char kContinued = 'C';

// Installs the handlers for `session`; the previous ones come back with end().
// One session at a time.
void begin(const Session& session);
void end();

// Whether the process was started with job control: SIGTSTP not ignored.
// Asked before begin(), which takes SIGTSTP over.
bool jobControlAvailable();

// Stops the process the way job control expects (SIGTSTP with its default
// action) and returns once it is continued. In an orphaned process group,
// where nobody could continue it, the kernel does not stop it and this
// returns at once.
void stopProcess();

}  // namespace hosts::posix::emergency
