// The host terminal: the console's one seam to a POSIX terminal, made of
// three parts with one job each. The session (terminal_session.hpp) holds
// the terminal's mode and the signal handlers, the key reader
// (key_reader.hpp) turns the input into keys and lets time pass, and the
// display (console/vt_display.hpp, writing to terminal_output.hpp) draws
// the screens. Everything it shows
// comes from render() and terminal_frames.hpp, every key it reads from
// KeyDecoder; the emergency ways out (emergency.hpp) act on what it
// prepares.
//
// It is a careful guest: the terminal gets its settings and modes back on
// every way out, a suspend stops the process as job control expects and a
// continue repaints everything, a resize repaints everything at the new
// size, and a terminal smaller than 80x25 shows a notice instead of a
// clipped screen while the program goes on underneath. Input and output
// that are not terminals are used as they are; the screen is then taken as
// 80x25.
#pragma once

#include "console/host.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "console/terminal_style.hpp"
#include "console/vt_display.hpp"
#include "hosts/posix/key_reader.hpp"
#include "hosts/posix/telnet_link.hpp"
#include "hosts/posix/terminal_output.hpp"
#include "hosts/posix/terminal_session.hpp"

namespace hosts::posix {

class TerminalHost : public console::Host {
 public:
  // Takes the terminal (TerminalSession), installs the emergency ways out
  // and resets the terminal's modes, asking for `modes` (the mouse, the
  // title) until it is given back. Draws and reads keys in `style`.
  // With a `link`, input and output are a telnet connection: the protocol
  // is taken out of the keys and put around the frames, and the size is
  // the one the client reports.
  explicit TerminalHost(int input = 0, int output = 1, const console::TerminalStyle& style = {},
                        console::SessionModes modes = {}, TelnetLink* link = nullptr);

  // Leaves the last screen visible with the cursor shown where it stands,
  // the colours reset and autowrap on, then restores the saved settings.
  ~TerminalHost() override;

  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void present(const console::Screen& screen) override;
  console::ReadResult readKey(console::Duration timeout) override;
  void sleep(console::Duration duration) override;
  void beep() override;
  int videoMode() const override { return console::kVideoModeColourText; }

  // Frames are paced to a caller's line of `baud` bits a second.
  void paceTo(long baud) { output_.paceTo(baud); }
  // Frames are paced by the terminal's answers to a question after them
  // (console/answer_pacer.hpp), where the keys come from the terminal the
  // screen goes to; the first question goes now, before the first frame.
  void paceByAnswers();

  // The terminal's size as last read.
  console::TerminalSize size() const { return display_.size(); }

 private:
  // What the self-pipe told: a suspend, a continue, a resize.
  void handleEvents();
  void suspend();
  // Sends the screen that waited for the output to drain, once it has.
  void presentDeferred();
  // Sends what the output has room for of the bytes that wait for it.
  void sendWaiting();
  // Before the terminal is the shell's: every byte written, and the
  // terminal's last answer read.
  void handBack();
  // The keys in bytes from the telnet connection; answers the protocol.
  std::string fromLink(std::string_view bytes);

  // The display comes first, so its restore sequence is in place before the
  // session installs the signal handlers that write it.
  TerminalOutput output_;
  console::VtDisplay display_;
  TerminalSession session_;
  KeyReader keys_;
  TelnetLink* link_;
  int input_;
  int outputFd_;
};

}  // namespace hosts::posix
