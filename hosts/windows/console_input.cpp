#include "hosts/windows/console_input.hpp"

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

namespace hosts::windows {
namespace {

constexpr DWORD kRecordsPerRead = 64;
constexpr DWORD kReadChunk = 256;
// A pipe cannot be waited on; it is looked at again this often.
constexpr auto kPipePollInterval = std::chrono::milliseconds(5);
// The longest single wait; the callers wait again for what is left.
constexpr auto kLongestWait = std::chrono::seconds(60);
// A window made smaller within its buffer sends no record on Windows 7,
// 8.1 and early 10: a wait for keys looks at the window this often.
constexpr auto kWindowPollInterval = std::chrono::milliseconds(100);
// Waits and pauses to the millisecond rather than to the system's default
// tick of about 16 ms, where no high-resolution timer is to be had.
constexpr UINT kTimerResolutionMs = 1;
// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION (Windows 10 1803 and later), which
// older headers lack; older systems refuse it and the waits fall back.
constexpr DWORD kHighResolutionTimer = 0x00000002;
// A waitable timer counts in units of 100 ns.
using TimerUnits = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

}  // namespace

ConsoleInput::ConsoleInput(HANDLE input, bool fromConsole, HANDLE breakEvent,
                           console::Charset charset, WindowCheck windowCheck)
    : input_(input),
      fromConsole_(fromConsole),
      breakEvent_(breakEvent),
      windowCheck_(std::move(windowCheck)),
      decoder_(charset) {
  if (!fromConsole_) inputIsPipe_ = GetFileType(input_) == FILE_TYPE_PIPE;
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  timeBeginPeriod(kTimerResolutionMs);
}

ConsoleInput::~ConsoleInput() {
  timeEndPeriod(kTimerResolutionMs);
  if (timer_ != nullptr) CloseHandle(timer_);
}

console::ReadResult ConsoleInput::readKey(console::Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pump();
    if (!keys_.empty()) {
      const console::Key key = keys_.front();
      keys_.pop_front();
      return {console::ReadStatus::Key, key};
    }
    if (closed_) return {console::ReadStatus::Closed, {}};
    const auto now = Clock::now();
    if (now >= deadline) return {console::ReadStatus::Timeout, {}};
    // Wake up early when an unfinished sequence settles.
    auto until = deadline;
    if (auto settles = decoder_.deadline()) until = std::min(until, *settles);
    wait(until);
  }
}

void ConsoleInput::sleep(console::Duration duration) {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    pump();
    if (Clock::now() >= deadline) return;
    wait(deadline);
  }
}

void ConsoleInput::pump() {
  takeBreak();
  if (fromConsole_) {
    pumpRecords();
  } else if (!closed_) {
    pumpBytes();
  }
  // The buffer's size event, or the window's own rectangle.
  const bool resizeTold = records_.takeResized();
  if (windowCheck_) windowCheck_(resizeTold);
  decoder_.advance(Clock::now());
  while (auto key = decoder_.take()) keys_.push_back(*key);
}

void ConsoleInput::takeBreak() {
  if (breakEvent_ != nullptr && WaitForSingleObject(breakEvent_, 0) == WAIT_OBJECT_0) {
    keys_.push_back(console::Key::ctrlC());
  }
}

void ConsoleInput::pumpRecords() {
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting)) return closeInput();
    if (waiting == 0) break;
    std::array<INPUT_RECORD, kRecordsPerRead> records{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, records.data(), std::min(waiting, kRecordsPerRead), &read)) {
      return closeInput();
    }
    for (DWORD i = 0; i < read; ++i) records_.feed(records[i]);
  }
  while (auto key = records_.take()) keys_.push_back(*key);
}

void ConsoleInput::pumpBytes() {
  if (reading_) return pumpRead();
  std::array<char, kReadChunk> buffer{};
  DWORD available = kReadChunk;
  if (inputIsPipe_) {
    if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
      // A pipe that cannot be looked into has not ended for that.
      if (GetLastError() == ERROR_NOT_SUPPORTED || GetLastError() == ERROR_INVALID_FUNCTION) {
        startReading();
        return pumpRead();
      }
      return closeInput();
    }
    if (available == 0) {
      inputQuietAt_ = Clock::now();
      return;
    }
  }
  DWORD read = 0;
  if (!ReadFile(input_, buffer.data(), std::min(available, kReadChunk), &read, nullptr) ||
      read == 0) {
    return closeInput();  // the end of a file, a pipe closed, or no input at all
  }
  decoder_.feed(std::string_view(buffer.data(), read), inputQuietAt_, Clock::now());
}

ConsoleInput::PipeReading::~PipeReading() {
  if (ready != nullptr) CloseHandle(ready);
}

void ConsoleInput::startReading() {
  reading_ = std::make_shared<PipeReading>();
  reading_->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (reading_->ready == nullptr) {
    reading_.reset();
    return closeInput();
  }
  // The thread waits in ReadFile for as long as the pipe is open; it ends
  // with the pipe, or with the process.
  std::thread([reading = reading_, input = input_] {
    std::array<char, kReadChunk> buffer{};
    for (;;) {
      DWORD read = 0;
      const bool ok = ReadFile(input, buffer.data(), kReadChunk, &read, nullptr) && read > 0;
      const std::lock_guard<std::mutex> held(reading->lock);
      if (ok) {
        reading->bytes.append(buffer.data(), read);
      } else {
        reading->ended = true;  // the pipe closed: the end of input
      }
      SetEvent(reading->ready);
      if (!ok) return;
    }
  }).detach();
}

void ConsoleInput::pumpRead() {
  std::string bytes;
  bool ended = false;
  {
    const std::lock_guard<std::mutex> held(reading_->lock);
    bytes.swap(reading_->bytes);
    ended = reading_->ended;
    if (!ended) ResetEvent(reading_->ready);
  }
  if (!bytes.empty()) {
    decoder_.feed(bytes, inputQuietAt_, Clock::now());
  } else {
    inputQuietAt_ = Clock::now();
  }
  if (ended) closeInput();
}

void ConsoleInput::closeInput() {
  closed_ = true;
  decoder_.finish();
}

void ConsoleInput::wait(Clock::time_point until) {
  const auto left = std::clamp<Clock::duration>(
      until - Clock::now(), Clock::duration::zero(),
      windowCheck_ ? Clock::duration(kWindowPollInterval) : Clock::duration(kLongestWait));
  std::array<HANDLE, 4> handles{};
  DWORD count = 0;
  if (breakEvent_ != nullptr) handles[count++] = breakEvent_;
  if (fromConsole_) handles[count++] = input_;
  if (reading_ && !closed_) handles[count++] = reading_->ready;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
  if (inputIsPipe_ && !reading_ && !closed_) {
    ms = std::min<std::chrono::milliseconds>(ms, kPipePollInterval);
  } else if (timer_ != nullptr) {
    // The wait ends on the moment itself, not on the next whole millisecond.
    LARGE_INTEGER due{};
    due.QuadPart = -std::chrono::ceil<TimerUnits>(left).count();  // negative: relative
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      handles[count++] = timer_;
      ms = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestWait);
    }
  }
  if (count == 0) {
    Sleep(static_cast<DWORD>(ms.count()));
    return;
  }
  // A break event that ends the wait is reset by it: its key is taken here.
  if (WaitForMultipleObjects(count, handles.data(), FALSE, static_cast<DWORD>(ms.count())) ==
          WAIT_OBJECT_0 &&
      breakEvent_ != nullptr) {
    keys_.push_back(console::Key::ctrlC());
  }
}

}  // namespace hosts::windows
