#include "hosts/windows/cell_display.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hosts/windows/console_cells.hpp"
#include "hosts/windows/emergency.hpp"

namespace hosts::windows {
namespace {

using console::kColumns;
using console::kRows;
using console::Screen;

// Old consoles take at most 64 KiB of cells in one call: blanks go out in
// blocks of at most this many.
constexpr int kMaxCellsPerCall = 8000;
constexpr UINT kSimpleBeep = 0xFFFFFFFF;

bool operator==(COORD a, COORD b) {
  return a.X == b.X && a.Y == b.Y;
}

console::TerminalSize windowSize(const SMALL_RECT& window) {
  return {window.Bottom - window.Top + 1, window.Right - window.Left + 1};
}

}  // namespace

CellDisplay::CellDisplay(const ConsoleState& found)
    : api_(*found.api),
      output_(found.output),
      blankAttributes_(found.attributes),
      foundCursor_(found.cursor) {
  readWindow();
  emergency::setCursor(std::nullopt);
}

void CellDisplay::begin() {
  if (!console::showsScreen(size_)) showNotice();
}

void CellDisplay::end() {
  ringBell();
}

void CellDisplay::readWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!api_.getBufferInfo(output_, info)) return;
  origin_ = {info.srWindow.Left, info.srWindow.Top};
  size_ = windowSize(info.srWindow);
}

bool CellDisplay::windowResized() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return api_.getBufferInfo(output_, info) && !(windowSize(info.srWindow) == size_);
}

COORD CellDisplay::bufferPosition(console::TerminalPosition at) const {
  return {static_cast<SHORT>(origin_.X + at.col - 1), static_cast<SHORT>(origin_.Y + at.row - 1)};
}

void CellDisplay::setRestoreCursor(std::optional<COORD> at) {
  if (restoreCursor_.has_value() == at.has_value() && (!at || *restoreCursor_ == *at)) return;
  restoreCursor_ = at;
  emergency::setCursor(at);
}

void CellDisplay::ringBell() {
  if (bellPending_) MessageBeep(kSimpleBeep);
  bellPending_ = false;
}

void CellDisplay::present(const Screen& screen) {
  ringBell();
  // The sweep shows the same screen again before its pause: nothing to
  // write, and no copy of it. The console shows the last screen presented
  // unless the notice stands in its place.
  if (wanted_ && *wanted_ == screen) return;
  wanted_ = screen;
  // Under the notice the program goes on unseen.
  if (noticeShown_) return;
  paint(screen);
}

void CellDisplay::paint(const Screen& wanted) {
  // A window of 24 rows shows 24 of the screen's (console::viewOf).
  view_ = console::viewOf(size_, wanted).value_or(console::ScreenView{});
  const Screen screen = console::viewedScreen(wanted, view_);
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

void CellDisplay::paintAll(const Screen& screen) {
  const SHORT right = static_cast<SHORT>(origin_.X + size_.columns - 1);
  const SHORT bottom = static_cast<SHORT>(origin_.Y + size_.rows - 1);
  const SHORT screenRight = static_cast<SHORT>(origin_.X + kColumns - 1);
  const SHORT screenBottom = static_cast<SHORT>(origin_.Y + view_.rows - 1);
  const std::array<CHAR_INFO, console::kCellCount> cells = charInfosOf(screen);
  writeCells(cells.data(), {kColumns, static_cast<SHORT>(view_.rows)},
             {origin_.X, origin_.Y, screenRight, screenBottom});
  // The rest of the window: right of the screen, and below it.
  if (right > screenRight)
    blank({static_cast<SHORT>(screenRight + 1), origin_.Y, right, screenBottom});
  if (bottom > screenBottom)
    blank({origin_.X, static_cast<SHORT>(screenBottom + 1), right, bottom});
}

void CellDisplay::blank(SMALL_RECT area) {
  const int width = area.Right - area.Left + 1;
  const int rowsPerCall = std::max(1, kMaxCellsPerCall / width);
  CHAR_INFO space{};
  space.Char.UnicodeChar = L' ';
  space.Attributes = blankAttributes_;
  const std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width * rowsPerCall), space);
  for (int top = area.Top; top <= area.Bottom; top += rowsPerCall) {
    const int bottom = std::min<int>(area.Bottom, top + rowsPerCall - 1);
    writeCells(cells.data(), {static_cast<SHORT>(width), static_cast<SHORT>(bottom - top + 1)},
               {area.Left, static_cast<SHORT>(top), area.Right, static_cast<SHORT>(bottom)});
  }
}

void CellDisplay::writeCells(const CHAR_INFO* cells, COORD size, SMALL_RECT area) {
  api_.writeCells(output_, cells, size, area);
  ++counts_.calls;
  counts_.cells += static_cast<std::int64_t>(size.X) * size.Y;
}

void CellDisplay::placeCursor(const console::Cursor& cursor) {
  const COORD at = bufferPosition(console::positionOf(cursor));
  // A hidden cursor stays where it stood; the shell gets it back where the
  // last screen has it.
  if (cursor.visible && !(cursorAt_ && *cursorAt_ == at)) {
    api_.setCursorPosition(output_, at);
    ++counts_.calls;
    cursorAt_ = at;
  }
  if (cursorVisible_ != cursor.visible) {
    CONSOLE_CURSOR_INFO info = foundCursor_;
    info.bVisible = cursor.visible ? TRUE : FALSE;
    api_.setCursorInfo(output_, info);
    ++counts_.calls;
    cursorVisible_ = cursor.visible;
  }
  setRestoreCursor(at);
}

void CellDisplay::showNotice() {
  shown_.reset();
  noticeShown_ = true;
  const SHORT right = static_cast<SHORT>(origin_.X + size_.columns - 1);
  const SHORT bottom = static_cast<SHORT>(origin_.Y + size_.rows - 1);
  blank({origin_.X, origin_.Y, right, bottom});
  for (const console::NoticeLine& line : console::sizeNoticeLines(size_)) {
    const std::wstring text(line.text.begin(), line.text.end());  // ASCII
    api_.writeCharacters(output_, text.data(), static_cast<DWORD>(text.size()),
                         bufferPosition(line.at));
    ++counts_.calls;
  }
  CONSOLE_CURSOR_INFO hidden = foundCursor_;
  hidden.bVisible = FALSE;
  api_.setCursorInfo(output_, hidden);
  ++counts_.calls;
  cursorVisible_ = false;
  setRestoreCursor(bufferPosition(console::belowNotice(size_)));
}

void CellDisplay::repaint() {
  readWindow();
  shown_.reset();
  cursorAt_.reset();
  cursorVisible_.reset();
  noticeShown_ = false;
  if (!console::showsScreen(size_)) {
    showNotice();
  } else if (wanted_) {
    paint(*wanted_);
  }
}

}  // namespace hosts::windows
