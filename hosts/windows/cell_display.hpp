// The display on a console drawn with the classic console API, which every
// console since Windows 7 draws cell for cell: the 80x25 screen stands at
// the window's top-left with the rest of the window blank, each changed run
// of cells written in one call (console_cells.hpp), the cursor placed and
// shown as the screen has it; a window of exactly 24 rows shows 24 of them
// (console::viewOf), a smaller one the size notice while the program goes
// on underneath, and a resize repaints. The bell goes out with the next
// frame.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "console/screen.hpp"
#include "console/terminal_frames.hpp"
#include "hosts/windows/console_api.hpp"
#include "hosts/windows/console_state.hpp"

namespace hosts::windows {

// What presenting the screen has cost on the console, for the benchmark.
struct OutputCounts {
  std::int64_t calls = 0;  // console output calls: cells written, cursor moved or shown
  std::int64_t cells = 0;  // cells written
};

class CellDisplay {
 public:
  // The console `found` (its screen buffer, the colours and cursor it had),
  // drawn with its calls.
  // Until the first frame the cursor stays where the shell left it. Writes
  // nothing yet.
  explicit CellDisplay(const ConsoleState& found);
  CellDisplay(const CellDisplay&) = delete;
  CellDisplay& operator=(const CellDisplay&) = delete;

  // The notice, when the window is too small from the start.
  void begin();
  // The pending bell; the console is then the shell's, its cursor at
  // restoreCursor().
  void end();

  void present(const console::Screen& screen);
  // The window's content is unknown (a resize): its size is read again and
  // everything drawn anew.
  void repaint();
  // Whether the window's size is no longer the one last read.
  bool windowResized() const;
  void beep() { bellPending_ = true; }

  // The console window's size as last read.
  console::TerminalSize size() const { return size_; }
  // Whether the notice stands in place of the screen.
  bool showsNotice() const { return noticeShown_; }
  // The part of the screen the window shows: its first row is the screen's
  // row firstRow.
  console::ScreenView view() const { return view_; }
  // Where the screen's top-left cell stands in the console's screen buffer.
  COORD origin() const { return origin_; }
  // Where the cursor is left at the end, once a frame has placed it.
  std::optional<COORD> restoreCursor() const { return restoreCursor_; }
  const OutputCounts& outputCounts() const { return counts_; }

 private:
  void readWindow();
  void paint(const console::Screen& screen);
  void paintAll(const console::Screen& screen);
  void showNotice();
  void blank(SMALL_RECT area);
  void writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT area);
  void placeCursor(const console::Cursor& cursor);
  COORD bufferPosition(console::TerminalPosition at) const;
  void setRestoreCursor(std::optional<COORD> at);
  void ringBell();

  ConsoleApi& api_;
  HANDLE output_;
  WORD blankAttributes_;             // the colours the console had: the rest of the window
  CONSOLE_CURSOR_INFO foundCursor_;  // the cursor's size as found
  console::TerminalSize size_ = console::kScreenSize;
  COORD origin_{0, 0};
  std::optional<console::Screen> wanted_;  // the last screen presented
  std::optional<console::Screen> shown_;   // what the console shows, when known
  bool noticeShown_ = false;
  console::ScreenView view_;            // of the screen last painted
  std::optional<COORD> cursorAt_;       // where the console's cursor was put, when known
  std::optional<bool> cursorVisible_;   // its visibility as last set, when known
  std::optional<COORD> restoreCursor_;  // where the cursor is left at the end
  bool bellPending_ = false;
  OutputCounts counts_;
};

}  // namespace hosts::windows
