// The host terminal: raw keyboard input, the screen drawn at the terminal's
// top-left, and time. The only part of the program that touches file
// descriptors and termios in its ordinary course (the emergency ways out,
// emergency.hpp, act on what it prepares); everything it shows comes from
// render() and terminal_frames.hpp, every key it reads from KeyDecoder.
//
// It is a careful guest: the terminal gets its settings and modes back on
// every way out, a suspend stops the process as job control expects and a
// continue repaints everything, a resize repaints everything at the new
// size, and a terminal smaller than 80x25 shows a notice instead of a
// clipped screen while the program goes on underneath. Input and output
// that are not terminals are used as they are.
#pragma once

#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.hpp"
#include "console/key_decoder.hpp"
#include "console/render.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"

namespace hosts::posix {

using console::Duration;
using console::KeyDecoder;
using console::ReadResult;
using console::Screen;
using console::TerminalPosition;
using console::TerminalSize;
using console::TerminalState;

class TerminalHost : public console::Host {
 public:
  // When the input is a terminal: saves its settings and enters raw mode (no
  // echo, no line editing, no signal keys: Ctrl+C arrives as a key). When
  // only the output is one, no key is read from it: its echo is turned off,
  // its signal keys stay on. A descriptor that is not a terminal gets no
  // termios call, and the screen is then taken as 80x25. Installs the
  // emergency ways out and resets the terminal's modes.
  explicit TerminalHost(int input = 0, int output = 1);

  // Leaves the last screen visible with the cursor shown where it stands,
  // the colours reset and autowrap on, then restores the saved settings.
  ~TerminalHost() override;

  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void present(const Screen& screen) override;
  ReadResult readKey(Duration timeout) override;
  void sleep(Duration duration) override;
  void beep() override;
  int videoMode() const override { return console::kVideoModeColourText; }

  // The terminal's size as last read.
  TerminalSize size() const { return size_; }

 private:
  using Clock = KeyDecoder::Clock;

  // The session's settings and modes; `action` is tcsetattr's.
  void enter(int action);
  // The settings and modes as found, the cursor where the last screen had it.
  void leave();

  void show(const Screen& screen);
  void showNotice();
  // The terminal's content is unknown (a resize, a continue): the size is
  // read again and everything drawn anew.
  void repaint();
  void setRestore(TerminalPosition at);
  TerminalSize readSize() const;

  void handleEvents();
  // Reads the self-pipe; true for each kind of event found.
  struct Events {
    bool suspend = false;
    bool continued = false;
    bool resized = false;
  };
  Events takeEvents();
  void suspendAndResume();

  // Waits until input or an event is there or `until` has come, and handles
  // what there is.
  void pump(Clock::time_point until);
  void readAvailable();
  bool inputWaiting();
  void feedKeys(std::string_view bytes);
  void closeInput();
  void writeAll(const std::string& bytes);
  // A screen that cannot be written ends the program at once: one line on
  // standard error names the cause, and console::ProgramEnd unwinds with
  // status 1. Not while the host is being taken down.
  void endIfOutputFailed();

  int input_;
  int output_;
  bool outputIsTerminal_ = false;
  int settingsFd_ = -1;  // the terminal whose settings are changed, or -1
  bool keysFromTerminal_ = false;
  std::optional<termios> saved_;
  termios session_{};
  // The terminal's own suspend character (VSUSP, Ctrl+Z unless stty says
  // otherwise) as found at start: with the signal keys off it arrives as a
  // byte, and the host takes it as the suspend key; it never reaches the
  // program. None when the terminal has it disabled, or without job control.
  std::optional<char> suspendKey_;
  std::array<int, 2> wake_{-1, -1};  // the self-pipe of the signal handlers
  TerminalSize size_ = console::kScreenSize;
  std::optional<Screen> wanted_;  // the last screen presented
  std::optional<Screen> shown_;   // what the terminal shows, when known
  TerminalState terminal_;        // its cursor and pen, as far as known
  bool noticeShown_ = false;
  std::optional<TerminalPosition> restoreAt_;
  std::string restore_;
  std::string pending_;  // bytes for the next frame (the bell)
  KeyDecoder decoder_;
  // The last moment the input was seen with nothing to read: bytes found
  // later may have been sent any time since.
  Clock::time_point inputQuietAt_ = Clock::now();
  bool closed_ = false;
  bool outputBroken_ = false;
  int outputError_ = 0;  // the error number of the write that failed
  bool outputFailureReported_ = false;
};

}  // namespace hosts::posix
