// The console itself as the VT display's byte sink, in the VT way: each
// frame's UTF-8 written as the console's own UTF-16 text (WriteConsoleW,
// whatever the code page), the size that of the window, the restore
// sequence handed to the emergency ways out, paced to a line of a known
// rate as a file or a pipe is.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "console/terminal_frames.hpp"
#include "console/vt_display.hpp"
#include "hosts/windows/byte_output.hpp"
#include "hosts/windows/console_api.hpp"

namespace hosts::windows {

class ConsoleText final : public console::ByteSink {
 public:
  ConsoleText(ConsoleApi& api, HANDLE output) : api_(api), output_(output) {}

  bool write(std::string_view bytes) override;
  std::string failure() const override;
  // The window's size; 80x25 when the console does not tell it.
  console::TerminalSize size() override;
  // Where the window's top-left cell stands in the screen buffer, where the
  // sequences' row 1, column 1 is.
  COORD origin() const;
  void keepRestore(std::string_view restore) override;
  bool drained() override { return pace_.drained(); }
  void paceTo(long baud) { pace_.paceTo(baud); }

 private:
  ConsoleApi& api_;
  HANDLE output_;
  DWORD error_ = ERROR_SUCCESS;
  LinePace pace_;
};

}  // namespace hosts::windows
