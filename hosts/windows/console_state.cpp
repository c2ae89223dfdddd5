#include "hosts/windows/console_state.hpp"

#include <algorithm>
#include <string_view>

#include "console/colour.hpp"

namespace hosts::windows {
namespace {

constexpr UINT kCp437 = 437;
// Input modes the session turns off; ENABLE_VIRTUAL_TERMINAL_INPUT is
// spelled out for headers that lack it.
constexpr DWORD kVirtualTerminalInput = 0x0200;
// Quick Edit is off too: with it, a click starts a selection that holds
// all output until it ends, and the key that ends it is swallowed. The
// console takes the Quick Edit and Insert bits only with
// ENABLE_EXTENDED_FLAGS, on the way in and on the way back.
constexpr DWORD kInputModesOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                 ENABLE_MOUSE_INPUT | kVirtualTerminalInput |
                                 ENABLE_QUICK_EDIT_MODE;
constexpr DWORD kInputModesOn = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

// The CGA palette as the console's colour table, which numbers its colours
// as the PC does.
constexpr std::array<COLORREF, 16> kCgaColours = [] {
  std::array<COLORREF, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const console::Rgb& c = console::kCgaPalette[i];
    colours[i] = RGB(c.red, c.green, c.blue);
  }
  return colours;
}();

// Consolas (Windows Vista and later) has every glyph of CP437, as its
// older sibling Lucida Console, which the console offers on every system,
// has too.
constexpr std::array<const wchar_t*, 2> kTrueTypeFaces{L"Consolas", L"Lucida Console"};

bool sameFace(const wchar_t* a, const wchar_t* b) {
  return std::wstring_view(a) == std::wstring_view(b);
}

// Puts `font` in place; false when the console did not take it.
bool setFont(HANDLE output, CONSOLE_FONT_INFOEX font) {
  if (!SetCurrentConsoleFontEx(output, FALSE, &font)) return false;
  CONSOLE_FONT_INFOEX now{};
  now.cbSize = sizeof now;
  return GetCurrentConsoleFontEx(output, FALSE, &now) && sameFace(now.FaceName, font.FaceName);
}

void setTrueTypeFont(HANDLE output, const CONSOLE_FONT_INFOEX& raster) {
  std::optional<CONSOLE_FONT_INFOEX> font = trueTypeFontFor(raster);
  if (!font) return;
  for (const wchar_t* face : kTrueTypeFaces) {
    std::fill(std::begin(font->FaceName), std::end(font->FaceName), L'\0');
    std::wstring_view(face).copy(font->FaceName, LF_FACESIZE - 1);
    if (setFont(output, *font)) return;
  }
}

DWORD sessionInputMode(DWORD found) {
  return (found & ~kInputModesOff) | kInputModesOn;
}

// The colour table, or nothing when the console cannot tell it.
std::optional<std::array<COLORREF, 16>> colourTable(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(output, &info)) return std::nullopt;
  std::array<COLORREF, 16> colours{};
  std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), colours.begin());
  return colours;
}

// Sets the console's 16-colour table. The window keeps its size.
void setColourTable(HANDLE output, const std::array<COLORREF, 16>& colours) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(output, &info)) return;
  const SMALL_RECT window = info.srWindow;
  std::copy(colours.begin(), colours.end(), std::begin(info.ColorTable));
  // Windows reads the window's right and bottom edges inclusive but sets
  // them exclusive: as read, the window would lose a column and a row. A
  // console that takes them as read (wine) refuses a window past the buffer.
  ++info.srWindow.Right;
  ++info.srWindow.Bottom;
  if (!SetConsoleScreenBufferInfoEx(output, &info)) {
    info.srWindow = window;
    if (!SetConsoleScreenBufferInfoEx(output, &info)) return;
  }
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (GetConsoleScreenBufferInfo(output, &after) &&
      (after.srWindow.Right != window.Right || after.srWindow.Bottom != window.Bottom ||
       after.srWindow.Left != window.Left || after.srWindow.Top != window.Top)) {
    SetConsoleWindowInfo(output, TRUE, &window);
  }
}

}  // namespace

std::optional<CONSOLE_FONT_INFOEX> trueTypeFontFor(const CONSOLE_FONT_INFOEX& found) {
  const bool told = found.FaceName[0] != L'\0' && found.dwFontSize.Y > 0;
  if (!told || (found.FontFamily & TMPF_TRUETYPE) != 0) return std::nullopt;
  CONSOLE_FONT_INFOEX font{};
  font.cbSize = sizeof font;
  font.dwFontSize = {0, found.dwFontSize.Y};  // the width follows from the face
  font.FontFamily = FF_MODERN | TMPF_TRUETYPE;
  font.FontWeight = FW_NORMAL;
  std::wstring_view(kTrueTypeFaces.front()).copy(font.FaceName, LF_FACESIZE - 1);
  return font;
}

ConsoleState captureConsole(HANDLE input, HANDLE output) {
  ConsoleState found;
  DWORD mode = 0;
  if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    found.input = input;
    found.inputMode = mode;
    found.inputCodePage = GetConsoleCP();
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) &&
      GetConsoleScreenBufferInfo(output, &info)) {
    found.output = output;
    found.outputMode = mode;
    found.outputCodePage = GetConsoleOutputCP();
    found.attributes = info.wAttributes;
    if (!GetConsoleCursorInfo(output, &found.cursor)) found.cursor = {25, TRUE};
    found.colours = colourTable(output);
    std::array<wchar_t, kMaxTitle> title{};
    SetLastError(ERROR_SUCCESS);
    if (GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size())) > 0 ||
        GetLastError() == ERROR_SUCCESS) {
      title.back() = L'\0';
      found.title = title;
    }
    CONSOLE_FONT_INFOEX font{};
    font.cbSize = sizeof font;
    if (GetCurrentConsoleFontEx(output, FALSE, &font) && trueTypeFontFor(font)) {
      found.rasterFont = font;
    }
  }
  return found;
}

void enterSession(const ConsoleState& found) {
  if (found.input != nullptr) {
    SetConsoleMode(found.input, sessionInputMode(found.inputMode));
    SetConsoleCP(kCp437);
  }
  if (found.output != nullptr) {
    SetConsoleOutputCP(kCp437);
    // After the code page, which the console may answer with a font of
    // its own choice.
    if (found.rasterFont) setTrueTypeFont(found.output, *found.rasterFont);
    if (found.colours) setColourTable(found.output, kCgaColours);
    if (found.title) SetConsoleTitleW(kSessionTitle);
    CONSOLE_CURSOR_INFO hidden = found.cursor;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(found.output, &hidden);
  }
}

void restoreConsole(const ConsoleState& found, std::optional<COORD> cursor) {
  if (found.output != nullptr) {
    if (found.colours) setColourTable(found.output, *found.colours);
    SetConsoleTextAttribute(found.output, found.attributes);
    if (cursor) SetConsoleCursorPosition(found.output, *cursor);
    SetConsoleCursorInfo(found.output, &found.cursor);
    SetConsoleMode(found.output, found.outputMode);
    SetConsoleOutputCP(found.outputCodePage);
    if (found.rasterFont) {
      CONSOLE_FONT_INFOEX font = *found.rasterFont;
      SetCurrentConsoleFontEx(found.output, FALSE, &font);
    }
    if (found.title) SetConsoleTitleW(found.title->data());
  }
  if (found.input != nullptr) {
    SetConsoleMode(found.input, found.inputMode | ENABLE_EXTENDED_FLAGS);
    SetConsoleCP(found.inputCodePage);
  }
}

}  // namespace hosts::windows
