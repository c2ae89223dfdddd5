#include "hosts/windows/console_state.hpp"

#include <algorithm>
#include <string_view>

#include "console/colour.hpp"
#include "console/terminal_frames.hpp"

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
// ENABLE_VIRTUAL_TERMINAL_PROCESSING and DISABLE_NEWLINE_AUTO_RETURN,
// spelled out for headers that lack them.
constexpr DWORD kVirtualTerminalOutput = 0x0004 | 0x0008;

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
bool setFont(ConsoleApi& api, HANDLE output, CONSOLE_FONT_INFOEX font) {
  if (!api.setFont(output, font)) return false;
  CONSOLE_FONT_INFOEX now{};
  now.cbSize = sizeof now;
  return api.getFont(output, now) && sameFace(now.FaceName, font.FaceName);
}

void setTrueTypeFont(ConsoleApi& api, HANDLE output, const CONSOLE_FONT_INFOEX& raster) {
  std::optional<CONSOLE_FONT_INFOEX> font = trueTypeFontFor(raster);
  if (!font) return;
  for (const wchar_t* face : kTrueTypeFaces) {
    std::fill(std::begin(font->FaceName), std::end(font->FaceName), L'\0');
    std::wstring_view(face).copy(font->FaceName, LF_FACESIZE - 1);
    if (setFont(api, output, *font)) return;
  }
}

DWORD sessionInputMode(DWORD found, bool mouseRecords) {
  return (found & ~kInputModesOff) | kInputModesOn | (mouseRecords ? ENABLE_MOUSE_INPUT : 0);
}

// The window's title while the program runs, as the console takes it.
constexpr std::array<wchar_t, console::kWindowTitle.size() + 1> kSessionTitle = [] {
  std::array<wchar_t, console::kWindowTitle.size() + 1> title{};
  for (std::size_t i = 0; i < console::kWindowTitle.size(); ++i) {
    title[i] = static_cast<wchar_t>(console::kWindowTitle[i]);  // ASCII
  }
  return title;
}();

// The colour table, or nothing when the console cannot tell it.
std::optional<std::array<COLORREF, 16>> colourTable(ConsoleApi& api, HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!api.getBufferInfoEx(output, info)) return std::nullopt;
  std::array<COLORREF, 16> colours{};
  std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), colours.begin());
  return colours;
}

// Sets the console's 16-colour table. The window keeps its size.
void setColourTable(ConsoleApi& api, HANDLE output, const std::array<COLORREF, 16>& colours) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!api.getBufferInfoEx(output, info)) return;
  const SMALL_RECT window = info.srWindow;
  std::copy(colours.begin(), colours.end(), std::begin(info.ColorTable));
  // Windows reads the window's right and bottom edges inclusive but sets
  // them exclusive: as read, the window would lose a column and a row. A
  // console that takes them as read (wine) refuses a window past the buffer.
  ++info.srWindow.Right;
  ++info.srWindow.Bottom;
  if (!api.setBufferInfoEx(output, info)) {
    info.srWindow = window;
    if (!api.setBufferInfoEx(output, info)) return;
  }
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (api.getBufferInfo(output, after) &&
      (after.srWindow.Right != window.Right || after.srWindow.Bottom != window.Bottom ||
       after.srWindow.Left != window.Left || after.srWindow.Top != window.Top)) {
    api.setWindowInfo(output, window);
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

ConsoleState captureConsole(ConsoleApi& api, HANDLE input, HANDLE output) {
  ConsoleState found;
  found.api = &api;
  DWORD mode = 0;
  if (input != nullptr && input != INVALID_HANDLE_VALUE && api.getMode(input, mode)) {
    found.input = input;
    found.inputMode = mode;
    found.inputCodePage = api.inputCodePage();
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output != nullptr && output != INVALID_HANDLE_VALUE && api.getMode(output, mode) &&
      api.getBufferInfo(output, info)) {
    found.output = output;
    found.outputMode = mode;
    found.outputCodePage = api.outputCodePage();
    found.attributes = info.wAttributes;
    if (!api.getCursorInfo(output, found.cursor)) found.cursor = {25, TRUE};
    found.colours = colourTable(api, output);
    std::array<wchar_t, kMaxTitle> title{};
    if (api.getTitle(title.data(), static_cast<DWORD>(title.size()))) {
      title.back() = L'\0';
      found.title = title;
    }
    CONSOLE_FONT_INFOEX font{};
    font.cbSize = sizeof font;
    if (api.getFont(output, font) && trueTypeFontFor(font)) {
      found.rasterFont = font;
    }
  }
  return found;
}

bool takesVirtualTerminal(const ConsoleState& found) {
  if (found.output == nullptr) return false;
  if (!found.api->setMode(found.output, found.outputMode | kVirtualTerminalOutput)) return false;
  found.api->setMode(found.output, found.outputMode);
  return true;
}

void enterSession(const ConsoleState& found, bool virtualTerminal) {
  ConsoleApi& api = *found.api;
  if (found.input != nullptr) {
    api.setMode(found.input, sessionInputMode(found.inputMode, found.mouseRecords));
    api.setInputCodePage(kCp437);
  }
  if (found.output != nullptr) {
    api.setOutputCodePage(kCp437);
    if (virtualTerminal) api.setMode(found.output, found.outputMode | kVirtualTerminalOutput);
    // After the code page, which the console may answer with a font of
    // its own choice.
    if (found.rasterFont) setTrueTypeFont(api, found.output, *found.rasterFont);
    if (found.colours) setColourTable(api, found.output, kCgaColours);
    if (found.title) api.setTitle(kSessionTitle.data());
    CONSOLE_CURSOR_INFO hidden = found.cursor;
    hidden.bVisible = FALSE;
    api.setCursorInfo(found.output, hidden);
  }
}

void restoreConsole(const ConsoleState& found, std::optional<COORD> cursor) {
  if (found.api == nullptr) return;
  ConsoleApi& api = *found.api;
  if (found.output != nullptr) {
    if (found.colours) setColourTable(api, found.output, *found.colours);
    api.setTextAttribute(found.output, found.attributes);
    if (cursor) api.setCursorPosition(found.output, *cursor);
    api.setCursorInfo(found.output, found.cursor);
    api.setMode(found.output, found.outputMode);
    api.setOutputCodePage(found.outputCodePage);
    if (found.rasterFont) {
      CONSOLE_FONT_INFOEX font = *found.rasterFont;
      api.setFont(found.output, font);
    }
    if (found.title) api.setTitle(found.title->data());
  }
  if (found.input != nullptr) {
    api.setMode(found.input, found.inputMode | ENABLE_EXTENDED_FLAGS);
    api.setInputCodePage(found.inputCodePage);
  }
}

}  // namespace hosts::windows
