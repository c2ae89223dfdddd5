// The Windows host: the screen drawn with the classic console API, which the
// old console and Windows Terminal both draw cell for cell, keys read as
// console input records, and time. When standard input or output is a file
// or a pipe instead, that side works as on POSIX: keys are decoded from
// bytes by the KeyDecoder, and the screen goes out as the same VT bytes
// (render() and terminal_frames.hpp).
//
// On the console, the 80x25 screen stands at the window's top-left with the
// rest of the window blank; a window smaller than that shows the size
// notice while the program goes on underneath; a resize repaints. While the
// program runs the console has the CGA palette, CP437 and an input mode
// with Ctrl+C as a key; every way out gives the console back as it was
// found (console_state.hpp, emergency.hpp), leaving the last
// screen in it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/host.hpp"
#include "console/key_decoder.hpp"
#include "console/render.hpp"
#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "console/terminal_style.hpp"
#include "hosts/windows/console_keys.hpp"
#include "hosts/windows/console_state.hpp"

namespace hosts::windows {

// What presenting the screen has cost on the console, for the benchmark.
struct OutputCounts {
  std::int64_t calls = 0;  // console output calls: cells written, cursor moved or shown
  std::int64_t cells = 0;  // cells written
};

class ConsoleHost final : public console::Host {
 public:
  // The program's standard input and output. `style` is how VT bytes are
  // written and read on a side that is a file or a pipe.
  explicit ConsoleHost(console::TerminalStyle style = {});
  ConsoleHost(HANDLE input, HANDLE output, console::TerminalStyle style = {});
  ~ConsoleHost() override;

  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  void present(const console::Screen& screen) override;
  console::ReadResult readKey(console::Duration timeout) override;
  void sleep(console::Duration duration) override;
  void beep() override;
  int videoMode() const override { return console::kVideoModeColourText; }

  bool keysFromConsole() const { return found_.input != nullptr; }
  bool screenOnConsole() const { return found_.output != nullptr; }
  // The console window's size as last read (80x25 for a file or a pipe).
  console::TerminalSize size() const { return size_; }
  // Where the screen's top-left cell stands in the console's screen buffer.
  COORD origin() const { return origin_; }
  const OutputCounts& outputCounts() const { return counts_; }

 private:
  using Clock = console::KeyDecoder::Clock;

  // The console window.
  void readWindow();
  // Whether the window's size is no longer the one last read.
  bool windowResized() const;
  void paintConsole(const console::Screen& screen);
  void paintAll(const console::Screen& screen);
  void showNotice();
  void blank(SMALL_RECT area);
  void writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT area);
  void placeCursor(const console::Cursor& cursor);
  void repaint();
  COORD bufferPosition(console::TerminalPosition at) const;
  void setRestoreCursor(std::optional<COORD> at);

  // A file or a pipe.
  void writeBytes(const console::Screen& screen);
  void writeAll(const std::string& bytes);

  // Takes whatever input has arrived, without waiting.
  void pump();
  void pumpRecords();
  void pumpBytes();
  void feedBytes(const char* data, DWORD size);
  void takeBreak();
  void closeInput();
  // Waits until input or Ctrl+C may be there or `until` has come.
  void wait(Clock::time_point until);

  HANDLE input_;
  HANDLE output_;
  console::TerminalStyle style_;
  ConsoleState found_;
  // Set when Ctrl+C comes as a control event; there is one only while keys
  // come from the console, since otherwise Ctrl+C ends the program.
  HANDLE breakEvent_ = nullptr;
  HANDLE timer_ = nullptr;  // a high-resolution waitable timer, where there is one
  bool inputIsPipe_ = false;
  bool closed_ = false;
  KeyRecordDecoder records_;
  console::KeyDecoder decoder_;
  Clock::time_point inputQuietAt_ = Clock::now();
  std::deque<console::Key> keys_;

  console::TerminalSize size_ = console::kScreenSize;
  COORD origin_{0, 0};
  std::optional<console::Screen> wanted_;  // the last screen presented
  std::optional<console::Screen> shown_;   // what the console shows, when known
  bool noticeShown_ = false;
  std::optional<COORD> cursorAt_;       // where the console's cursor was put, when known
  std::optional<bool> cursorVisible_;   // its visibility as last set, when known
  std::optional<COORD> restoreCursor_;  // where the cursor is left at the end
  OutputCounts counts_;

  console::TerminalState terminal_;  // for VT bytes: the cursor and pen, as far as known
  std::optional<console::TerminalPosition> restoreAt_;
  console::BelowCursor restoreBelow_ = console::BelowCursor::Kept;
  bool bellPending_ = false;  // the beep goes out with the next frame
  bool outputBroken_ = false;
};

}  // namespace hosts::windows
