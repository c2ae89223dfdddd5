// The keys of the Windows host and the time between them: console input
// records (console_keys.hpp) when the keys come from the console, else the
// bytes of a file or a pipe decoded as on POSIX (console::KeyDecoder);
// Ctrl+C from the session's break event; waits to the millisecond.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "console/host.hpp"
#include "console/key_decoder.hpp"
#include "console/terminal_style.hpp"
#include "hosts/windows/console_keys.hpp"

namespace hosts::windows {

class ConsoleInput {
 public:
  // Called each time input is looked at, with whether a record told of a
  // new size: the display looks at its window then.
  using WindowCheck = std::function<void(bool resizeTold)>;

  // Keys from `input`: records when `fromConsole`, else bytes in `charset`.
  // `breakEvent` (null when there is none) tells of Ctrl+C. With a
  // `windowCheck`, waits are cut short often enough to see the window's
  // own rectangle change, which older consoles send no record for.
  ConsoleInput(HANDLE input, bool fromConsole, HANDLE breakEvent, console::Charset charset,
               WindowCheck windowCheck);
  ~ConsoleInput();
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;

  console::ReadResult readKey(console::Duration timeout);
  void sleep(console::Duration duration);

 private:
  using Clock = console::KeyDecoder::Clock;

  // Takes whatever input has arrived, without waiting.
  void pump();
  void pumpRecords();
  void pumpBytes();
  void takeBreak();
  void closeInput();
  // Waits until input or Ctrl+C may be there or `until` has come.
  void wait(Clock::time_point until);

  // Bytes of a pipe that cannot be looked into (PeekNamedPipe refuses it, as
  // wine does for a pipe of the system beneath): a thread of their own reads
  // them as they come and sets `ready`.
  struct PipeReading {
    std::mutex lock;
    std::string bytes;
    bool ended = false;
    HANDLE ready = nullptr;  // a manual-reset event: bytes or the end are there
    ~PipeReading();
  };
  void startReading();
  void pumpRead();

  HANDLE input_;
  bool fromConsole_;
  HANDLE breakEvent_;
  WindowCheck windowCheck_;
  HANDLE timer_ = nullptr;  // a high-resolution waitable timer, where there is one
  bool inputIsPipe_ = false;
  std::shared_ptr<PipeReading> reading_;
  bool closed_ = false;
  KeyRecordDecoder records_;
  console::KeyDecoder decoder_;
  Clock::time_point inputQuietAt_ = Clock::now();
  std::deque<console::Key> keys_;
};

}  // namespace hosts::windows
