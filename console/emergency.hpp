// The ways out that do not pass through TerminalHost's destructor: a signal
// that ends the program, a crash, std::terminate. Everything they need is
// prepared beforehand, while the program runs (the bytes that give the
// terminal back, its saved settings, the temporary file a writer has in
// progress), so that a signal handler only calls write, tcsetattr and
// unlink and then ends the process with the same signal, whose default
// action tells the parent what happened.
//
// Signals that ask for work rather than an ending (a resize, a suspend, a
// continue) only write one byte into the session's self-pipe; the host reads
// it in its own time.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace console::emergency {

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

// The longest restore sequence and temporary path that are kept.
inline constexpr std::size_t kMaxRestoreBytes = 128;
inline constexpr std::size_t kMaxTemporaryPath = 4096;

// Installs the handlers for `session`; the previous ones come back with end().
// One session at a time.
void begin(const Session& session);
void end();

// Whether the process was started with job control: SIGTSTP not ignored.
// Asked before begin(), which takes SIGTSTP over.
bool jobControlAvailable();

// The bytes every emergency way out writes to give the terminal back (the
// cursor where the last screen had it, shown, the colours and autowrap as
// the shell expects them). Kept up to date before each frame; a sequence
// longer than kMaxRestoreBytes is ignored.
void setRestoreSequence(std::string_view bytes);

// The temporary file a writer has in progress, removed by an emergency way
// out. A path longer than kMaxTemporaryPath is not kept.
void setTemporaryFile(std::string_view path);
void clearTemporaryFile();

// Holds back the signals that end the program while it lives, so that a
// temporary file is never created without being registered.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// Writes the restore sequence, puts the terminal's settings back and removes
// the registered temporary file. Async-signal-safe.
void restoreTerminal();

// Stops the process the way job control expects (SIGTSTP with its default
// action) and returns once it is continued. In an orphaned process group,
// where nobody could continue it, the kernel does not stop it and this
// returns at once.
void stopProcess();

// Runs the whole program: an exception that escapes `body` (or reaches
// std::terminate) ends it with status 1 and a one-line message on standard
// error, written after the terminal has been given back.
int runGuarded(const std::function<int()>& body);

}  // namespace console::emergency
