#include "hosts/windows/console_host.hpp"

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "hosts/windows/console_cells.hpp"
#include "hosts/windows/emergency.hpp"

namespace hosts::windows {
namespace {

using console::kColumns;
using console::kRows;
using console::Screen;

constexpr std::string_view kBell = "\a";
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
// Old consoles take at most 64 KiB of cells in one call: blanks go out in
// blocks of at most this many.
constexpr int kMaxCellsPerCall = 8000;
constexpr UINT kSimpleBeep = 0xFFFFFFFF;

bool operator==(COORD a, COORD b) {
  return a.X == b.X && a.Y == b.Y;
}

}  // namespace

ConsoleHost::ConsoleHost(console::TerminalStyle style)
    : ConsoleHost(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), style) {}

ConsoleHost::ConsoleHost(HANDLE input, HANDLE output, console::TerminalStyle style)
    : input_(input), output_(output), style_(style), decoder_(style.charset) {
  found_ = captureConsole(input, output);
  if (keysFromConsole()) {
    breakEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  } else {
    inputIsPipe_ = GetFileType(input_) == FILE_TYPE_PIPE;
  }
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  timeBeginPeriod(kTimerResolutionMs);

  if (screenOnConsole()) readWindow();
  emergency::Session session;
  session.found = found_;
  session.breakEvent = breakEvent_;
  session.byteOutput = screenOnConsole() ? nullptr : output_;
  // Until the first frame the cursor stays where the shell left it.
  emergency::setCursor(std::nullopt);
  emergency::setRestoreSequence(console::restoreSequence(std::nullopt));
  emergency::begin(session);

  enterSession(found_);
  if (screenOnConsole()) {
    if (!console::fits(size_)) showNotice();
  } else {
    writeAll(console::sessionStart());
  }
}

ConsoleHost::~ConsoleHost() {
  if (screenOnConsole()) {
    if (bellPending_) MessageBeep(kSimpleBeep);
    restoreConsole(found_, restoreCursor_);
  } else {
    std::string bytes(bellPending_ ? kBell : "");
    bytes += console::restoreSequence(restoreAt_, restoreBelow_);
    writeAll(bytes);
    restoreConsole(found_, std::nullopt);
  }
  emergency::end();
  timeEndPeriod(kTimerResolutionMs);
  if (breakEvent_ != nullptr) CloseHandle(breakEvent_);
  if (timer_ != nullptr) CloseHandle(timer_);
}

// ---- The console window ----

namespace {

console::TerminalSize windowSize(const SMALL_RECT& window) {
  return {window.Bottom - window.Top + 1, window.Right - window.Left + 1};
}

}  // namespace

void ConsoleHost::readWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  origin_ = {info.srWindow.Left, info.srWindow.Top};
  size_ = windowSize(info.srWindow);
}

bool ConsoleHost::windowResized() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return GetConsoleScreenBufferInfo(output_, &info) && !(windowSize(info.srWindow) == size_);
}

COORD ConsoleHost::bufferPosition(console::TerminalPosition at) const {
  return {static_cast<SHORT>(origin_.X + at.col - 1), static_cast<SHORT>(origin_.Y + at.row - 1)};
}

void ConsoleHost::setRestoreCursor(std::optional<COORD> at) {
  if (restoreCursor_.has_value() == at.has_value() && (!at || *restoreCursor_ == *at)) return;
  restoreCursor_ = at;
  emergency::setCursor(at);
}

void ConsoleHost::present(const Screen& screen) {
  if (!screenOnConsole()) return writeBytes(screen);
  if (bellPending_) MessageBeep(kSimpleBeep);
  bellPending_ = false;
  // The sweep shows the same screen again before its pause: nothing to
  // write, and no copy of it. The console shows the last screen presented
  // unless the notice stands in its place.
  if (wanted_ && *wanted_ == screen) return;
  wanted_ = screen;
  // Under the notice the program goes on unseen.
  if (noticeShown_) return;
  paintConsole(screen);
}

void ConsoleHost::paintConsole(const Screen& screen) {
  if (!shown_) {
    paintAll(screen);
  } else {
    for (const console::ChangedRun& run : console::changedRunsOf(*shown_, screen)) {
      const RunCells cells = charInfosOf(screen, run);
      const SHORT row = static_cast<SHORT>(origin_.Y + run.row - 1);
      const SHORT left = static_cast<SHORT>(origin_.X + run.firstColumn - 1);
      writeCells(cells.data(), {static_cast<SHORT>(run.length()), 1},
                 {left, row, static_cast<SHORT>(left + run.length() - 1), row});
    }
  }
  shown_ = screen;
  placeCursor(screen.cursor);
}

void ConsoleHost::paintAll(const Screen& screen) {
  const SHORT right = static_cast<SHORT>(origin_.X + size_.columns - 1);
  const SHORT bottom = static_cast<SHORT>(origin_.Y + size_.rows - 1);
  const SHORT screenRight = static_cast<SHORT>(origin_.X + kColumns - 1);
  const SHORT screenBottom = static_cast<SHORT>(origin_.Y + kRows - 1);
  const std::array<CHAR_INFO, console::kCellCount> cells = charInfosOf(screen);
  writeCells(cells.data(), {kColumns, kRows}, {origin_.X, origin_.Y, screenRight, screenBottom});
  // The rest of the window: right of the screen, and below it.
  if (right > screenRight)
    blank({static_cast<SHORT>(screenRight + 1), origin_.Y, right, screenBottom});
  if (bottom > screenBottom)
    blank({origin_.X, static_cast<SHORT>(screenBottom + 1), right, bottom});
}

void ConsoleHost::blank(SMALL_RECT area) {
  const int width = area.Right - area.Left + 1;
  const int rowsPerCall = std::max(1, kMaxCellsPerCall / width);
  CHAR_INFO space{};
  space.Char.UnicodeChar = L' ';
  space.Attributes = found_.attributes;
  const std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width * rowsPerCall), space);
  for (int top = area.Top; top <= area.Bottom; top += rowsPerCall) {
    const int bottom = std::min<int>(area.Bottom, top + rowsPerCall - 1);
    writeCells(cells.data(), {static_cast<SHORT>(width), static_cast<SHORT>(bottom - top + 1)},
               {area.Left, static_cast<SHORT>(top), area.Right, static_cast<SHORT>(bottom)});
  }
}

void ConsoleHost::writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT area) {
  WriteConsoleOutputW(output_, cells, size, {0, 0}, &area);
  ++counts_.calls;
  counts_.cells += static_cast<std::int64_t>(size.X) * size.Y;
}

void ConsoleHost::placeCursor(const console::Cursor& cursor) {
  const COORD at = bufferPosition(console::positionOf(cursor));
  // A hidden cursor stays where it stood; the shell gets it back where the
  // last screen has it.
  if (cursor.visible && !(cursorAt_ && *cursorAt_ == at)) {
    SetConsoleCursorPosition(output_, at);
    ++counts_.calls;
    cursorAt_ = at;
  }
  if (cursorVisible_ != cursor.visible) {
    CONSOLE_CURSOR_INFO info = found_.cursor;
    info.bVisible = cursor.visible ? TRUE : FALSE;
    SetConsoleCursorInfo(output_, &info);
    ++counts_.calls;
    cursorVisible_ = cursor.visible;
  }
  setRestoreCursor(at);
}

void ConsoleHost::showNotice() {
  shown_.reset();
  noticeShown_ = true;
  const SHORT right = static_cast<SHORT>(origin_.X + size_.columns - 1);
  const SHORT bottom = static_cast<SHORT>(origin_.Y + size_.rows - 1);
  blank({origin_.X, origin_.Y, right, bottom});
  for (const console::NoticeLine& line : console::sizeNoticeLines(size_)) {
    const std::wstring text(line.text.begin(), line.text.end());  // ASCII
    DWORD written = 0;
    WriteConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(text.size()),
                                 bufferPosition(line.at), &written);
    ++counts_.calls;
  }
  CONSOLE_CURSOR_INFO hidden = found_.cursor;
  hidden.bVisible = FALSE;
  SetConsoleCursorInfo(output_, &hidden);
  ++counts_.calls;
  cursorVisible_ = false;
  setRestoreCursor(bufferPosition(console::belowNotice(size_)));
}

void ConsoleHost::repaint() {
  readWindow();
  shown_.reset();
  cursorAt_.reset();
  cursorVisible_.reset();
  noticeShown_ = false;
  if (!console::fits(size_)) {
    showNotice();
  } else if (wanted_) {
    paintConsole(*wanted_);
  }
}

// ---- A file or a pipe ----

void ConsoleHost::writeBytes(const Screen& screen) {
  const Screen* before = shown_ ? &*shown_ : nullptr;
  std::string frame;
  if (!before || !(*before == screen)) {
    frame = console::frameBetween(before, screen, terminal_, style_);
    shown_ = screen;
    // The ways out leave the cursor where this frame puts it; blank rows
    // from there on go back to the terminal's own colours, as on POSIX.
    const console::TerminalPosition at = console::positionOf(screen.cursor);
    const console::BelowCursor below = console::onlyBlanksFrom(screen, at)
                                           ? console::BelowCursor::Erased
                                           : console::BelowCursor::Kept;
    if (!restoreAt_ || !(*restoreAt_ == at) || restoreBelow_ != below) {
      restoreAt_ = at;
      restoreBelow_ = below;
      emergency::setRestoreSequence(console::restoreSequence(at, below));
    }
  }
  if (bellPending_) frame += kBell;
  bellPending_ = false;
  if (!frame.empty()) writeAll(frame);
}

void ConsoleHost::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (!outputBroken_ && done < bytes.size()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size() - done);
    if (!WriteFile(output_, bytes.data() + done, size, &written, nullptr) || written == 0) {
      outputBroken_ = true;  // the reader is gone; nothing more can be shown
    }
    done += written;
  }
}

void ConsoleHost::beep() {
  bellPending_ = true;
}

// ---- Keys and time ----

console::ReadResult ConsoleHost::readKey(console::Duration timeout) {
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

void ConsoleHost::sleep(console::Duration duration) {
  const auto deadline = Clock::now() + duration;
  for (;;) {
    pump();
    if (Clock::now() >= deadline) return;
    wait(deadline);
  }
}

void ConsoleHost::pump() {
  takeBreak();
  if (keysFromConsole()) {
    pumpRecords();
  } else if (!closed_) {
    pumpBytes();
  }
  // The buffer's size event, or the window's own rectangle.
  const bool resized = records_.takeResized();
  if (screenOnConsole() && (resized || windowResized())) repaint();
  decoder_.advance(Clock::now());
  while (auto key = decoder_.take()) keys_.push_back(*key);
}

void ConsoleHost::takeBreak() {
  if (breakEvent_ != nullptr && WaitForSingleObject(breakEvent_, 0) == WAIT_OBJECT_0) {
    keys_.push_back(console::Key::ctrlC());
  }
}

void ConsoleHost::pumpRecords() {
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

void ConsoleHost::pumpBytes() {
  std::array<char, kReadChunk> buffer{};
  DWORD available = kReadChunk;
  if (inputIsPipe_) {
    if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) return closeInput();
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
  feedBytes(buffer.data(), read);
}

void ConsoleHost::feedBytes(const char* data, DWORD size) {
  decoder_.feed(std::string_view(data, size), inputQuietAt_, Clock::now());
}

void ConsoleHost::closeInput() {
  closed_ = true;
  decoder_.finish();
}

void ConsoleHost::wait(Clock::time_point until) {
  const auto left = std::clamp<Clock::duration>(
      until - Clock::now(), Clock::duration::zero(),
      screenOnConsole() ? Clock::duration(kWindowPollInterval) : Clock::duration(kLongestWait));
  std::array<HANDLE, 3> handles{};
  DWORD count = 0;
  if (breakEvent_ != nullptr) handles[count++] = breakEvent_;
  if (keysFromConsole()) handles[count++] = input_;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
  if (inputIsPipe_ && !closed_) {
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
