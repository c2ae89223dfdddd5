// A pseudo-terminal whose other side is read into an independent terminal
// emulator, and a program run on it: send keys, wait until the screen shows
// something, collect the exit status.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

  // Feeds what the program wrote into the screen, waiting at most `wait` for
  // the first byte. False when nothing came.
  bool pump(std::chrono::milliseconds wait);
  // Feeds output until `done` holds; false when `timeout` passed first.
  bool waitFor(const ScreenCondition& done, std::chrono::milliseconds timeout = kScreenWait);

  const VtermScreen& screen() const { return screen_; }
  VtermScreen& screen() { return screen_; }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  VtermScreen screen_;
  std::string output_;
};

// A program started on its own pseudo-terminal as its controlling terminal,
// in a fresh empty working directory.
class PtySession {
 public:
  explicit PtySession(const std::string& program, int rows = console::kRows,
                      int columns = console::kColumns);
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

  // The exit status once the program has ended (128 + the signal when a
  // signal ended it), with all its output read; nothing on timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = kScreenWait);

  // The terminal's settings before the program started.
  const termios& settingsBefore() const { return before_; }
  const std::string& workingDirectory() const { return directory_; }

 private:
  PseudoTerminal terminal_;
  termios before_{};
  std::string directory_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Whether two sets of terminal settings are the same in every field.
bool sameSettings(const termios& a, const termios& b);

}  // namespace testing_support
