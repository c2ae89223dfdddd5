// A pseudo-terminal whose other side is read into an independent terminal
// emulator, and a program run on it: send keys, wait until the screen shows
// something, send signals, resize the terminal, collect how it ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/vterm_screen.hpp"

namespace testing_support {

using ScreenCondition = std::function<bool(const VtermScreen&)>;

// Waits on screen conditions are for slow machines, not for pacing: they end
// as soon as the condition holds.
inline constexpr std::chrono::milliseconds kScreenWait{10'000};

class PseudoTerminal {
 public:
  explicit PseudoTerminal(int rows = console::kRows, int columns = console::kColumns);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The program's side (its stdin and stdout) and the terminal's side.
  int slave() const { return slave_; }
  int master() const { return master_; }
  void closeMaster();

  // The terminal's settings as the program's side sees them.
  termios settings() const;

  // Types `bytes` as keys.
  void send(std::string_view bytes);

  // The window takes a new size (the foreground job gets SIGWINCH), and so
  // does the emulator.
  void resize(int rows, int columns);

  // Feeds what the program wrote into the screen, waiting at most `wait` for
  // the first byte. False when nothing came.
  bool pump(std::chrono::milliseconds wait);
  // Feeds output until `done` holds; false when `timeout` passed first.
  bool waitFor(const ScreenCondition& done, std::chrono::milliseconds timeout = kScreenWait);

  const VtermScreen& screen() const { return screen_; }
  VtermScreen& screen() { return screen_; }
  const std::string& output() const { return output_; }

  // From now on the emulator takes what the program writes as CP437, as a
  // CP437 terminal would; output() keeps the bytes as they came.
  void readAsCp437() { cp437_ = true; }

 private:
  int master_ = -1;
  int slave_ = -1;
  VtermScreen screen_;
  std::string output_;
  bool cp437_ = false;
};

// How a program ended: an exit status, or the signal that killed it.
struct Ending {
  bool signalled = false;
  int value = 0;

  static Ending exited(int status) { return {false, status}; }
  static Ending bySignal(int signal) { return {true, signal}; }
  friend bool operator==(const Ending&, const Ending&) = default;
};
void PrintTo(const Ending& ending, std::ostream* out);

// Where the program's standard input and output go.
enum class KeysFrom { Terminal, Pipe, Closed };
enum class ScreenTo { Terminal, File };

struct Launch {
  int rows = console::kRows;
  int columns = console::kColumns;
  KeysFrom keys = KeysFrom::Terminal;
  ScreenTo screen = ScreenTo::Terminal;
  // The program's arguments after its name, and NAME=value settings added
  // to its environment (a NAME alone is unset). TERM is xterm-256color and
  // COLORTERM is unset unless set here.
  std::vector<std::string> arguments{};
  std::vector<std::string> environment{};
  // The terminal shows the program's output as CP437.
  bool cp437Terminal = false;
  // Signals blocked when the program starts, as a careless parent leaves
  // them.
  std::vector<int> blockedSignals{};
};

// A program started in a fresh empty working directory, as a shell with job
// control starts it: in a process group of its own, the foreground job of a
// session whose controlling terminal is the pseudo-terminal. A small
// stand-in shell leads that session, waits for the program and ends the way
// it ended; it survives a hang-up of the terminal. Standard error goes to a
// file outside the working directory.
class PtySession {
 public:
  explicit PtySession(const std::string& program, int rows = console::kRows,
                      int columns = console::kColumns);
  PtySession(const std::string& program, const Launch& launch);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  PseudoTerminal& terminal() { return terminal_; }
  const VtermScreen& screen() const { return terminal_.screen(); }
  void send(std::string_view bytes) { terminal_.send(bytes); }
  bool waitFor(const ScreenCondition& done, std::chrono::milliseconds timeout = kScreenWait) {
    return terminal_.waitFor(done, timeout);
  }

  // With KeysFrom::Pipe: bytes for the program's standard input, and its end.
  void sendToInput(std::string_view bytes);
  // Writes as much of `bytes` as the pipe takes without blocking, until
  // `patience` has passed with nothing more taken; how much was taken.
  std::size_t offerToInput(std::string_view bytes, std::chrono::milliseconds patience);
  void closeInput();

  pid_t pid() const { return app_; }
  void sendSignal(int signal);
  // Whether the program is stopped (job control), reading its output while
  // waiting; false when `timeout` passed first.
  bool waitStopped(std::chrono::milliseconds timeout = kScreenWait);
  // Whether it runs again after a stop.
  bool waitRunning(std::chrono::milliseconds timeout = kScreenWait);

  // How the program ended, with all its output read; nothing on timeout.
  std::optional<Ending> waitEnd(std::chrono::milliseconds timeout = kScreenWait);
  // The exit status (128 + the signal when a signal ended it).
  std::optional<int> waitExit(std::chrono::milliseconds timeout = kScreenWait);

  // The terminal's settings before the program started.
  const termios& settingsBefore() const { return before_; }
  const std::string& workingDirectory() const { return directory_; }
  // The names in the working directory, in no particular order.
  std::vector<std::string> files() const;
  // What the program wrote to standard error, and with ScreenTo::File to
  // standard output.
  std::string errors() const;
  std::string screenFile() const;

 private:
  char processState() const;

  PseudoTerminal terminal_;
  termios before_{};
  std::string directory_;
  std::string errorsPath_;
  std::string screenPath_;
  int input_ = -1;  // the write end of the program's standard input, a pipe
  pid_t shell_ = -1;
  pid_t app_ = -1;
  std::optional<Ending> ending_;
};

// Whether two sets of terminal settings are the same in every field.
bool sameSettings(const termios& a, const termios& b);

}  // namespace testing_support
