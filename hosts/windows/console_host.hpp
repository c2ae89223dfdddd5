// The Windows host: the console's one seam to Windows, made of parts with
// one job each, as on POSIX. The session (console_session.hpp) holds the
// console's mode and the emergency ways out, the input (console_input.hpp)
// turns console input records, or the bytes of a file or a pipe, into keys
// and lets time pass, and one of two displays draws the screens: on a
// console the classic cell calls (cell_display.hpp), on a file or a pipe the
// same VT bytes as on POSIX (console/vt_display.hpp, written by
// byte_output.hpp).
//
// While the program runs the console has the CGA palette, CP437 and an
// input mode with Ctrl+C as a key; every way out gives the console back as
// it was found (console_state.hpp, emergency.hpp), leaving the last screen
// in it. A screen that cannot be written to a file or a pipe ends the
// program with status 1, as on POSIX.
#pragma once

#include <windows.h>

#include <optional>

#include "console/host.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "console/terminal_style.hpp"
#include "console/vt_display.hpp"
#include "hosts/windows/byte_output.hpp"
#include "hosts/windows/cell_display.hpp"
#include "hosts/windows/console_api.hpp"
#include "hosts/windows/console_input.hpp"
#include "hosts/windows/console_session.hpp"
#include "hosts/windows/console_state.hpp"

namespace hosts::windows {

class ConsoleHost final : public console::Host {
 public:
  // The program's standard input and output. `style` is how VT bytes are
  // written and read on a side that is a file or a pipe; on the console
  // only its mono palette counts (the looks in the console's grays, and
  // the user's colour table kept). The console is read, set and given back
  // with `api`'s calls.
  // With `mouse`, a click and the wheel on the console are mouse keys, at
  // the screen's rows and columns.
  explicit ConsoleHost(console::TerminalStyle style = {}, bool mouse = false);
  ConsoleHost(HANDLE input, HANDLE output, console::TerminalStyle style = {},
              ConsoleApi& api = systemConsole(), bool mouse = false);
  ~ConsoleHost() override;

  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  void present(const console::Screen& screen) override;
  console::ReadResult readKey(console::Duration timeout) override;
  void sleep(console::Duration duration) override;
  void beep() override;
  int videoMode() const override { return console::kVideoModeColourText; }

  bool keysFromConsole() const { return found_.input != nullptr; }
  bool screenOnConsole() const { return found_.output != nullptr; }
  // The console window's size as last read (80x25 for a file or a pipe).
  console::TerminalSize size() const;
  // Where the screen's top-left cell stands in the console's screen buffer.
  COORD origin() const;
  // What the cell calls have cost (nothing for a file or a pipe).
  OutputCounts outputCounts() const;

 private:
  // A resize the console told of, or the window's rectangle changed: the
  // screen is drawn anew at the new size.
  void lookAtWindow(bool resizeTold);

  ConsoleState found_;
  ByteOutput bytes_;
  // The cells on a console, else the bytes. Both come before the session, so
  // that what the emergency ways out write is in place before they are
  // installed.
  std::optional<CellDisplay> cells_;
  console::VtDisplay vt_;
  ConsoleSession session_;
  ConsoleInput input_;
  bool mono_;  // no colour: the console's grays, its own colour table
};

}  // namespace hosts::windows
