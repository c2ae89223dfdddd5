// A console in memory behind hosts::windows::ConsoleApi, for the tests that
// check what the host sets and gives back: one input and one screen buffer
// with the modes, code pages, cursor, colour table, font, window and cells
// a console keeps, and the text written to it. It answers as Windows does
// where that matters: the Quick Edit and Insert bits are taken only with
// ENABLE_EXTENDED_FLAGS, a window set through SetConsoleScreenBufferInfoEx
// counts its right and bottom edges exclusive, and VT processing can be
// refused (a console before Windows 10).
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/windows/console_api.hpp"

namespace testing_support {

// ENABLE_VIRTUAL_TERMINAL_PROCESSING and DISABLE_NEWLINE_AUTO_RETURN,
// spelled out for headers that lack them.
inline constexpr DWORD kVirtualTerminalProcessing = 0x0004;

// What a console holds apart from its cells.
struct ConsoleSettings {
  DWORD inputMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                    ENABLE_MOUSE_INPUT | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE |
                    ENABLE_EXTENDED_FLAGS;
  DWORD outputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  UINT inputCodePage = 850;
  UINT outputCodePage = 850;
  CONSOLE_CURSOR_INFO cursor{25, TRUE};
  COORD cursorAt{3, 7};
  WORD attributes = 0x1E;  // the user's yellow on blue
  // The user's colour table: none of the CGA colours.
  std::array<COLORREF, 16> colours = [] {
    std::array<COLORREF, 16> c{};
    for (std::size_t i = 0; i < c.size(); ++i) {
      c[i] = RGB(3 + i, 5 + 2 * i, 7 + 3 * i);
    }
    return c;
  }();
  CONSOLE_FONT_INFOEX font = [] {
    CONSOLE_FONT_INFOEX f{};
    f.cbSize = sizeof f;
    f.dwFontSize = {8, 12};
    f.FontFamily = FF_MODERN;  // a raster font: no TMPF_TRUETYPE
    f.FontWeight = FW_NORMAL;
    std::wstring(L"Terminal").copy(f.FaceName, LF_FACESIZE - 1);
    return f;
  }();
  std::wstring title = L"Command Prompt";
  COORD bufferSize{120, 300};
  SMALL_RECT window{0, 10, 99, 39};  // 100 x 30, scrolled down a little

  friend bool operator==(const ConsoleSettings& a, const ConsoleSettings& b) {
    return a.inputMode == b.inputMode && a.outputMode == b.outputMode &&
           a.inputCodePage == b.inputCodePage && a.outputCodePage == b.outputCodePage &&
           a.cursor.dwSize == b.cursor.dwSize && a.cursor.bVisible == b.cursor.bVisible &&
           a.cursorAt.X == b.cursorAt.X && a.cursorAt.Y == b.cursorAt.Y &&
           a.attributes == b.attributes && a.colours == b.colours &&
           std::wstring(a.font.FaceName) == std::wstring(b.font.FaceName) &&
           a.font.dwFontSize.X == b.font.dwFontSize.X &&
           a.font.dwFontSize.Y == b.font.dwFontSize.Y && a.font.FontFamily == b.font.FontFamily &&
           a.title == b.title && a.bufferSize.X == b.bufferSize.X &&
           a.bufferSize.Y == b.bufferSize.Y && a.window.Left == b.window.Left &&
           a.window.Top == b.window.Top && a.window.Right == b.window.Right &&
           a.window.Bottom == b.window.Bottom;
  }
};

class FakeConsole final : public hosts::windows::ConsoleApi {
 public:
  FakeConsole() : cells_(static_cast<std::size_t>(settings.bufferSize.X * settings.bufferSize.Y)) {}

  // Handles no real console has; only this console knows them.
  HANDLE input() const { return reinterpret_cast<HANDLE>(std::uintptr_t{0xF1F0}); }
  HANDLE output() const { return reinterpret_cast<HANDLE>(std::uintptr_t{0xF2F0}); }

  ConsoleSettings settings;
  // Whether VT processing may be turned on, and 24-bit colour shows.
  bool takesVirtualTerminal = true;
  bool showsDirectColour = true;
  // Everything written as text (WriteConsoleW), in order.
  std::wstring written;

  // The cell at buffer column `x`, row `y`.
  const CHAR_INFO& cell(int x, int y) const {
    return cells_[static_cast<std::size_t>(y * settings.bufferSize.X + x)];
  }

  bool getMode(HANDLE handle, DWORD& mode) override {
    if (handle == input()) {
      mode = settings.inputMode;
    } else if (handle == output()) {
      mode = settings.outputMode;
    } else {
      return false;
    }
    return true;
  }
  bool setMode(HANDLE handle, DWORD mode) override {
    if (handle == input()) {
      // Without the extended flag the Quick Edit and Insert bits stay.
      constexpr DWORD kExtended = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;
      if ((mode & ENABLE_EXTENDED_FLAGS) == 0) {
        mode = (mode & ~kExtended) | (settings.inputMode & kExtended);
      }
      settings.inputMode = mode | ENABLE_EXTENDED_FLAGS;
      return true;
    }
    if (handle != output()) return false;
    if ((mode & kVirtualTerminalProcessing) != 0 && !takesVirtualTerminal) return false;
    settings.outputMode = mode;
    return true;
  }
  UINT inputCodePage() override { return settings.inputCodePage; }
  bool setInputCodePage(UINT codePage) override {
    settings.inputCodePage = codePage;
    return true;
  }
  UINT outputCodePage() override { return settings.outputCodePage; }
  bool setOutputCodePage(UINT codePage) override {
    settings.outputCodePage = codePage;
    return true;
  }
  bool getCursorInfo(HANDLE output, CONSOLE_CURSOR_INFO& info) override {
    info = settings.cursor;
    return output == this->output();
  }
  bool setCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO& info) override {
    if (output != this->output()) return false;
    settings.cursor = info;
    return true;
  }
  bool setCursorPosition(HANDLE output, COORD at) override {
    if (output != this->output() || !inBuffer(at)) return false;
    settings.cursorAt = at;
    return true;
  }
  bool setTextAttribute(HANDLE output, WORD attributes) override {
    if (output != this->output()) return false;
    settings.attributes = attributes;
    return true;
  }
  bool getBufferInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO& info) override {
    if (output != this->output()) return false;
    info.dwSize = settings.bufferSize;
    info.dwCursorPosition = settings.cursorAt;
    info.wAttributes = settings.attributes;
    info.srWindow = settings.window;
    info.dwMaximumWindowSize = settings.bufferSize;
    return true;
  }
  bool getBufferInfoEx(HANDLE output, CONSOLE_SCREEN_BUFFER_INFOEX& info) override {
    CONSOLE_SCREEN_BUFFER_INFO plain{};
    if (info.cbSize != sizeof info || !getBufferInfo(output, plain)) return false;
    info.dwSize = plain.dwSize;
    info.dwCursorPosition = plain.dwCursorPosition;
    info.wAttributes = plain.wAttributes;
    info.srWindow = plain.srWindow;
    info.dwMaximumWindowSize = plain.dwMaximumWindowSize;
    std::copy(settings.colours.begin(), settings.colours.end(), std::begin(info.ColorTable));
    return true;
  }
  bool setBufferInfoEx(HANDLE output, CONSOLE_SCREEN_BUFFER_INFOEX& info) override {
    if (output != this->output() || info.cbSize != sizeof info) return false;
    // As Windows does: the right and bottom edges are taken as exclusive.
    const SMALL_RECT window{info.srWindow.Left, info.srWindow.Top,
                            static_cast<SHORT>(info.srWindow.Right - 1),
                            static_cast<SHORT>(info.srWindow.Bottom - 1)};
    if (window.Right >= info.dwSize.X || window.Bottom >= info.dwSize.Y) return false;
    settings.window = window;
    settings.attributes = info.wAttributes;
    settings.cursorAt = info.dwCursorPosition;
    std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), settings.colours.begin());
    return true;
  }
  bool setWindowInfo(HANDLE output, const SMALL_RECT& window) override {
    if (output != this->output() || window.Right >= settings.bufferSize.X ||
        window.Bottom >= settings.bufferSize.Y) {
      return false;
    }
    settings.window = window;
    return true;
  }
  bool getFont(HANDLE output, CONSOLE_FONT_INFOEX& font) override {
    if (output != this->output() || font.cbSize != sizeof font) return false;
    font = settings.font;
    return true;
  }
  bool setFont(HANDLE output, CONSOLE_FONT_INFOEX& font) override {
    if (output != this->output() || font.cbSize != sizeof font) return false;
    settings.font = font;
    return true;
  }
  bool getTitle(wchar_t* title, DWORD size) override {
    if (size == 0) return false;
    const std::size_t n = settings.title.copy(title, size - 1);
    title[n] = L'\0';
    return true;
  }
  bool setTitle(const wchar_t* title) override {
    settings.title = title;
    return true;
  }
  bool writeCells(HANDLE output, const CHAR_INFO* cells, COORD size, SMALL_RECT& area) override {
    if (output != this->output()) return false;
    for (int y = area.Top; y <= area.Bottom; ++y) {
      for (int x = area.Left; x <= area.Right; ++x) {
        if (!inBuffer({static_cast<SHORT>(x), static_cast<SHORT>(y)})) continue;
        cells_[static_cast<std::size_t>(y * settings.bufferSize.X + x)] =
            cells[(y - area.Top) * size.X + (x - area.Left)];
      }
    }
    return true;
  }
  bool writeCharacters(HANDLE output, const wchar_t* characters, DWORD length, COORD at) override {
    if (output != this->output()) return false;
    for (DWORD i = 0; i < length && inBuffer(at); ++i, ++at.X) {
      cells_[static_cast<std::size_t>(at.Y * settings.bufferSize.X + at.X)].Char.UnicodeChar =
          characters[i];
    }
    return true;
  }
  bool writeText(HANDLE output, const wchar_t* text, DWORD length, DWORD& taken) override {
    if (output != this->output()) return false;
    written.append(text, length);
    taken = length;
    return true;
  }
  bool directColour() override { return showsDirectColour; }

 private:
  bool inBuffer(COORD at) const {
    return at.X >= 0 && at.Y >= 0 && at.X < settings.bufferSize.X && at.Y < settings.bufferSize.Y;
  }

  std::vector<CHAR_INFO> cells_;
};

}  // namespace testing_support
