// A standard output that is a file or a pipe, as the VT display's byte sink:
// written with WriteFile until all is out, taken as 80x25, its restore
// sequence handed to the emergency ways out. A write that fails (the pipe's
// reader gone, a full disk, no output at all) is named as on POSIX.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "console/terminal_frames.hpp"
#include "console/vt_display.hpp"

namespace hosts::windows {

class ByteOutput final : public console::ByteSink {
 public:
  explicit ByteOutput(HANDLE output) : output_(output) {}

  bool write(std::string_view bytes) override;
  std::string failure() const override;
  console::TerminalSize size() override { return console::kScreenSize; }
  void keepRestore(std::string_view restore) override;

 private:
  HANDLE output_;
  DWORD error_ = ERROR_SUCCESS;  // GetLastError of the write that failed
};

// What an output error means, in the words the POSIX program uses for the
// same failure; ERROR_SUCCESS is a write that took nothing.
std::string outputFailure(DWORD error);

}  // namespace hosts::windows
