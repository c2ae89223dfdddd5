// The Windows host: the console's one seam to Windows, made of parts with
// one job each, as on POSIX. The session (console_session.hpp) holds the
// console's mode and the emergency ways out, the input (console_input.hpp)
// turns console input records, or the bytes of a file or a pipe, into keys
// and lets time pass, and one of two displays draws the screens: on a
// console that takes VT sequences with 24-bit colour, and on a file or a
// pipe, the same VT frames as on POSIX (console/vt_display.hpp, written by
// console_text.hpp or byte_output.hpp); on other consoles the classic cell
// calls (cell_display.hpp).
//
// While the program runs the console has CP437, an input mode with Ctrl+C
// as a key and, drawn in cells, the CGA palette; every way out gives the console back as
// it was found (console_state.hpp, emergency.hpp), leaving the last screen
// in it. A screen that cannot be written to a file or a pipe ends the
// program with status 1, as on POSIX.
#pragma once

#include <windows.h>

#include <cstdint>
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
#include "hosts/windows/console_text.hpp"

namespace hosts::windows {

// How the screen is drawn on a console: VT sequences in 24-bit colour, or
// the classic cell calls with the CGA palette in the colour table.
enum class ConsoleWay : std::uint8_t { Vt, Cells };

// What the command line chose.
struct ConsoleChoices {
  // How VT bytes are written and read on a side that is a file or a pipe.
  console::TerminalStyle style;
  // The way on a console; unset: chooseWay() decides.
  std::optional<ConsoleWay> way;
  // The colours on a console; unset: the CGA colours exactly. Drawn in
  // cells only Mono counts: the looks in the console's grays, the user's
  // colour table kept.
  std::optional<console::Palette> palette;
  // A click and the wheel on the console are mouse keys, at the screen's
  // rows and columns.
  bool mouse = false;
};

// How the console `found` is drawn: `forced` when given, except that a
// console that takes no VT sequences draws cells; unset, VT where the
// console takes the sequences and shows 24-bit colour, else cells.
ConsoleWay chooseWay(const ConsoleState& found, std::optional<ConsoleWay> forced);

class ConsoleHost final : public console::Host {
 public:
  // The program's standard input and output, drawn and read as `choices`
  // say. The console is read, set and given back with `api`'s calls.
  explicit ConsoleHost(const ConsoleChoices& choices = {});
  ConsoleHost(HANDLE input, HANDLE output, const ConsoleChoices& choices = {},
              ConsoleApi& api = systemConsole());
  ~ConsoleHost() override;

  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  void present(const console::Screen& screen) override;
  console::ReadResult readKey(console::Duration timeout) override;
  void sleep(console::Duration duration) override;
  void beep() override;
  int videoMode() const override { return console::kVideoModeColourText; }

  // Screens drawn as VT bytes (to a file or a pipe, or on a console the VT
  // way) are paced to a caller's line of `baud` bits a second: a screen
  // waits until the one before has had its time on the line, and only the
  // newest of those that waited goes out, while keys are read meanwhile.
  // The cells of a console are drawn at once.
  void paceTo(long baud);

  bool keysFromConsole() const { return found_.input != nullptr; }
  bool screenOnConsole() const { return found_.output != nullptr; }
  // Whether the console is drawn with VT sequences rather than cells.
  bool vtOnConsole() const { return screenOnConsole() && way_ == ConsoleWay::Vt; }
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
  // Whether the console shows the size notice in place of the screen.
  bool showsNotice() const;
  // The screen that waited for the line, once the line has room.
  void presentDeferred();

  ConsoleState found_;
  ConsoleWay way_;
  ByteOutput bytes_;
  ConsoleText text_;
  // The cells on a console drawn so, else the VT display, to the console as
  // text or to a file or a pipe as bytes. Both come before the session, so
  // that what the emergency ways out write is in place before they are
  // installed.
  std::optional<CellDisplay> cells_;
  console::VtDisplay vt_;
  bool mono_;  // no colour: in cells, the console's grays and its own colour table
  ConsoleSession session_;
  ConsoleInput input_;
};

}  // namespace hosts::windows
