// What the program changes in the Windows console, as it was found, and the
// way back: the input and output modes, the cursor, the colour table and
// the code pages. Restoring is a handful of console calls with no
// allocation, so the control handler's thread and the crash filter can do
// it as well as the host's destructor.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <optional>

#include "hosts/windows/console_api.hpp"

namespace hosts::windows {

// The longest window title kept to be given back; a longer one comes back
// cut to this.
inline constexpr std::size_t kMaxTitle = 1024;

struct ConsoleState {
  ConsoleApi* api = nullptr;  // the calls it is read and given back with
  HANDLE input = nullptr;     // the console's input when keys come from it, else null
  HANDLE output = nullptr;  // the console's screen buffer when the screen is shown on it, else null
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = 0;  // the colours text is written in
  // The 16-colour table, when the console tells it: only then is it changed.
  std::optional<std::array<COLORREF, 16>> colours;
  // The font, when it is a raster font: only then is it changed (see
  // trueTypeFontFor).
  std::optional<CONSOLE_FONT_INFOEX> rasterFont;
  // The window's title, when the console tells it: only then is it changed.
  std::optional<std::array<wchar_t, kMaxTitle>> title;
  // Whether the session asks for mouse records (a click and the wheel);
  // without them a click is left to the console's own selection.
  bool mouseRecords = false;
};

// A raster font draws the glyphs of the system's OEM code page whatever the
// output code page says: on a code page 850, 852, 866 or 932 system the
// half blocks, box corners and Greek letters of CP437 would show as other
// characters. The TrueType font that takes its place while the program
// runs, of the same height, or nothing when `found` is a TrueType font or
// the console tells no font (wine's tells no face and no size).
std::optional<CONSOLE_FONT_INFOEX> trueTypeFontFor(const CONSOLE_FONT_INFOEX& found);

// The console's state as found on `input` and `output`; a handle that is no
// console (a file, a pipe) is left out.
ConsoleState captureConsole(ConsoleApi& api, HANDLE input, HANDLE output);

// Whether the console's screen buffer takes VT sequences (the output mode
// ENABLE_VIRTUAL_TERMINAL_PROCESSING with DISABLE_NEWLINE_AUTO_RETURN: a
// console of Windows 10 and later); the mode is left as found.
bool takesVirtualTerminal(const ConsoleState& found);

// Enters the program's session: the input mode with keys one at a time and
// no echo, Ctrl+C a key rather than a signal, resizes reported, mouse
// records only where `found.mouseRecords` asks for them, no VT sequences
// in place of keys and no Quick Edit; CP437; the
// CGA palette; a TrueType font in place of a raster font; the program's
// name as the window's title; the cursor hidden.
// With `virtualTerminal` the output mode interprets VT sequences and a line
// feed keeps its column, and the colour table is left as it is (the
// sequences carry their own colours): give it a `found` whose `colours` are
// reset, so that no way out sets them either.
void enterSession(const ConsoleState& found, bool virtualTerminal = false);

// Puts everything of `found` back, the cursor at `cursor` (screen buffer
// coordinates) when one is given.
void restoreConsole(const ConsoleState& found, std::optional<COORD> cursor);

}  // namespace hosts::windows
