// The host terminal: raw keyboard input, the screen drawn at the terminal's
// top-left, and time. The only part of the program that touches file
// descriptors and termios; everything it shows comes from render(), every
// key it reads from KeyDecoder.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "console/host.hpp"
#include "console/key_decoder.hpp"
#include "console/screen.hpp"

namespace console {

class TerminalHost : public Host {
 public:
  // Saves the terminal's settings and enters raw mode (no echo, no line
  // editing, no signal keys: Ctrl+C arrives as a key), turns autowrap off and
  // clears the terminal. A descriptor that is not a terminal is used as it is.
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
  int videoMode() const override { return kVideoModeColourText; }

 private:
  using Clock = KeyDecoder::Clock;

  // Waits until input is readable or `until` has come, and feeds what there
  // is into the decoder.
  void pump(Clock::time_point until);
  void readAvailable();
  void writeAll(const std::string& bytes);

  int input_;
  int output_;
  std::optional<termios> saved_;
  std::optional<Screen> shown_;
  std::string pending_;  // bytes for the next frame (the bell)
  KeyDecoder decoder_;
  bool closed_ = false;
  bool outputBroken_ = false;
};

}  // namespace console
