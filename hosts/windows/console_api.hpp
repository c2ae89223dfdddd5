// The console calls the session and the displays make, behind one small
// interface: the system's own (systemConsole()), or a stand-in with which a
// test sees what is set and given back. Its calls allocate nothing, so the
// emergency ways out may make them on any thread.
#pragma once

#include <windows.h>

namespace hosts::windows {

class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;

  // GetConsoleMode and SetConsoleMode: a handle that is no console fails.
  virtual bool getMode(HANDLE handle, DWORD& mode) = 0;
  virtual bool setMode(HANDLE handle, DWORD mode) = 0;
  // The code pages of input and output.
  virtual UINT inputCodePage() = 0;
  virtual bool setInputCodePage(UINT codePage) = 0;
  virtual UINT outputCodePage() = 0;
  virtual bool setOutputCodePage(UINT codePage) = 0;
  virtual bool getCursorInfo(HANDLE output, CONSOLE_CURSOR_INFO& info) = 0;
  virtual bool setCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO& info) = 0;
  virtual bool setCursorPosition(HANDLE output, COORD at) = 0;
  virtual bool setTextAttribute(HANDLE output, WORD attributes) = 0;
  virtual bool getBufferInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO& info) = 0;
  // With the colour table; `info.cbSize` set by the caller.
  virtual bool getBufferInfoEx(HANDLE output, CONSOLE_SCREEN_BUFFER_INFOEX& info) = 0;
  virtual bool setBufferInfoEx(HANDLE output, CONSOLE_SCREEN_BUFFER_INFOEX& info) = 0;
  // SetConsoleWindowInfo with absolute coordinates.
  virtual bool setWindowInfo(HANDLE output, const SMALL_RECT& window) = 0;
  // The current font of the window (not the largest one).
  virtual bool getFont(HANDLE output, CONSOLE_FONT_INFOEX& font) = 0;
  virtual bool setFont(HANDLE output, CONSOLE_FONT_INFOEX& font) = 0;
  // The window's title into `title` (`size` characters with the NUL, cut
  // to fit); false when the console tells none. An empty title is one.
  virtual bool getTitle(wchar_t* title, DWORD size) = 0;
  virtual bool setTitle(const wchar_t* title) = 0;
  // WriteConsoleOutputW: `size` cells from `cells` into `area`.
  virtual bool writeCells(HANDLE output, const CHAR_INFO* cells, COORD size, SMALL_RECT& area) = 0;
  // WriteConsoleOutputCharacterW: characters from `at`, in the colours there.
  virtual bool writeCharacters(HANDLE output, const wchar_t* text, DWORD length, COORD at) = 0;
  // WriteConsoleW: text as if printed, VT sequences interpreted where the
  // output mode says so.
  virtual bool writeText(HANDLE output, const wchar_t* text, DWORD length, DWORD& written) = 0;

  // Whether VT sequences in 24-bit colour (SGR 38;2 and 48;2) show their
  // colours: Windows 10 1703 (build 15063) and later, and Windows Terminal
  // on any of them.
  virtual bool directColour() = 0;
};

// The system's console.
ConsoleApi& systemConsole();

}  // namespace hosts::windows
