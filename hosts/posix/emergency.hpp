// The POSIX host's emergency ways out: the signal handlers and what they
// act on while a terminal session lasts, prepared beforehand while the
// program runs (the bytes that give the terminal back, the temporary file
// a writer has in progress). A
// handler that ends the program only calls write, tcsetattr and unlink and
// then ends the process with the same signal, whose default action tells
// the parent what happened.
//
// Signals that ask for work rather than an ending (a resize, a suspend, a
// continue) only write one byte into the session's self-pipe; the host reads
// it in its own time.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/emergency.hpp"

namespace hosts::posix::emergency {

// The longest restore sequence and temporary path that are kept.
inline constexpr std::size_t kMaxRestoreBytes = 128;
inline constexpr std::size_t kMaxTemporaryPath = 4096;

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

// The signals whose default action ends the program, for a caller that
// holds them back a while (sigprocmask) so that nothing ends half done.
sigset_t endingSignals();

// Every signal the program acts on: the ending ones, a crash's, and those
// that ask for work (a resize, a suspend, a continue).
sigset_t handledSignals();

// Whether the process was started with job control: SIGTSTP not ignored.
// Asked before begin(), which takes SIGTSTP over.
bool jobControlAvailable();

// Stops the process the way job control expects (SIGTSTP with its default
// action) and returns once it is continued. In an orphaned process group,
// where nobody could continue it, the kernel does not stop it and this
// returns at once.
void stopProcess();

// The bytes every ending way out writes to give the terminal back (the
// cursor where the last screen had it, shown, the colours and autowrap as
// the shell expects them). Kept up to date before each frame; a sequence
// longer than kMaxRestoreBytes is ignored.
void setRestoreSequence(std::string_view bytes);

// Writes the restore sequence, puts the terminal's settings back and
// removes the guarded temporary file. Safe to call from a signal handler.
void restoreTerminal();

// Calls `create` with the signals that end the program held, and makes the
// file it names the one an ending way out removes (forms::FileSystem::
// guardTemporary); a path longer than kMaxTemporaryPath is not kept.
std::string guardTemporary(const std::function<std::string()>& create);
// Nothing removes the guarded file any more.
void releaseTemporary();
// Removes the guarded temporary file, if one is left.
void removeGuardedTemporary();

// What the way out of an escaped exception calls (console::emergency::runGuarded).
console::emergency::HostWayOut wayOut();

}  // namespace hosts::posix::emergency
