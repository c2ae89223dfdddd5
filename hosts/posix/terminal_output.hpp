// The terminal's output as the VT display's byte sink: a descriptor written
// until all is out (waiting while it would block), the terminal's size from
// the descriptor when it is a terminal, and the restore sequence handed to
// the emergency ways out.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "console/terminal_frames.hpp"
#include "console/vt_display.hpp"
#include "hosts/posix/telnet_link.hpp"

namespace hosts::posix {

class TerminalOutput final : public console::ByteSink {
 public:
  explicit TerminalOutput(int output);

  bool write(std::string_view bytes) override;
  // The error of the write that failed, or that nothing was written.
  std::string failure() const override;
  // 80x25 when the output is no terminal.
  console::TerminalSize size() override;
  void keepRestore(std::string_view restore) override;

  // The output is a telnet connection from now on: frames go out in its
  // protocol, and the size is the one the client reported.
  void useLink(TelnetLink* link);
  // The caller's line carries at most `baud` bits a second (ten a byte, as
  // on a serial line): a frame counts as gone once that time has passed.
  void paceTo(long baud);
  // The bytes written before have left: the output queue is empty where
  // the system shows it (TIOCOUTQ on a terminal, SIOCOUTQ on a socket) and
  // their time at the caller's rate has passed.
  bool drained() override;
  // Bytes of the protocol itself (its negotiation, its answers), as they
  // are; false when they could not be written.
  bool writeRaw(std::string_view bytes);

 private:
  int output_;
  bool outputIsTerminal_ = false;
  TelnetLink* link_ = nullptr;
  bool outputIsSocket_ = false;
  double bytesPerSecond_ = 0;  // 0: no rate known
  std::chrono::steady_clock::time_point busyUntil_{};
  int error_ = 0;  // the error number of the write that failed
};

}  // namespace hosts::posix
