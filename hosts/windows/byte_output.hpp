// A standard output that is a file or a pipe, as the VT display's byte sink:
// written with WriteFile until all is out, taken as 80x25, its restore
// sequence handed to the emergency ways out, paced to a caller's line where
// its rate is known. A write that fails (the pipe's reader gone, a full
// disk, no output at all) is named as on POSIX.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/terminal_frames.hpp"
#include "console/vt_display.hpp"

namespace hosts::windows {

// Writes `count` units from `data` through `write(from, count, written)`,
// which writes some and says how many, until all are out. False when a
// write fails (`error` is then its GetLastError) or takes nothing
// (ERROR_SUCCESS).
template <typename Unit, typename Write>
bool writeAll(const Unit* data, std::size_t count, Write&& write, DWORD& error) {
  std::size_t done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!write(data + done, static_cast<DWORD>(count - done), written)) {
      error = GetLastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_SUCCESS;
      return false;
    }
    done += written;
  }
  return true;
}

// A caller's line of a known rate, ten bits a byte as on a serial line:
// what was sent counts as gone once its time on the line has passed.
class LinePace {
 public:
  // `baud` bits a second; 0 or less: no rate, nothing is held back.
  void paceTo(long baud);
  void sent(std::size_t bytes);
  bool drained() const;

 private:
  double bytesPerSecond_ = 0;
  std::chrono::steady_clock::time_point busyUntil_{};
};

class ByteOutput final : public console::ByteSink {
 public:
  explicit ByteOutput(HANDLE output) : output_(output) {}

  bool write(std::string_view bytes) override;
  std::string failure() const override;
  console::TerminalSize size() override { return console::kScreenSize; }
  void keepRestore(std::string_view restore) override;
  // The frames before have had their time at the caller's rate.
  bool drained() override { return pace_.drained(); }
  void paceTo(long baud) { pace_.paceTo(baud); }

 private:
  HANDLE output_;
  DWORD error_ = ERROR_SUCCESS;  // GetLastError of the write that failed
  LinePace pace_;
};

// What an output error means, in the words the POSIX program uses for the
// same failure; ERROR_SUCCESS is a write that took nothing.
std::string outputFailure(DWORD error);

}  // namespace hosts::windows
