#include "hosts/windows/console_api.hpp"

namespace hosts::windows {
namespace {

// The first build of Windows 10 whose console shows 24-bit colour (1703).
constexpr DWORD kDirectColourBuild = 15063;
// Set in every process Windows Terminal starts.
constexpr wchar_t kWindowsTerminalVariable[] = L"WT_SESSION";

// RtlGetVersion, which tells the real version whatever the program's
// manifest claims (GetVersionEx tells Windows 8 without one).
using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);

DWORD windowsBuild() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  // Through void*, as a function found by name must be cast.
  const auto call = reinterpret_cast<RtlGetVersionCall>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (call == nullptr || call(&version) != 0) return 0;
  return version.dwMajorVersion >= 10 ? version.dwBuildNumber : 0;
}

class SystemConsole final : public ConsoleApi {
 public:
  bool getMode(HANDLE handle, DWORD& mode) override { return GetConsoleMode(handle, &mode); }
  bool setMode(HANDLE handle, DWORD mode) override { return SetConsoleMode(handle, mode); }
  UINT inputCodePage() override { return GetConsoleCP(); }
  bool setInputCodePage(UINT codePage) override { return SetConsoleCP(codePage); }
  UINT outputCodePage() override { return GetConsoleOutputCP(); }
  bool setOutputCodePage(UINT codePage) override { return SetConsoleOutputCP(codePage); }
  bool getCursorInfo(HANDLE output, CONSOLE_CURSOR_INFO& info) override {
    return GetConsoleCursorInfo(output, &info);
  }
  bool setCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO& info) override {
    return SetConsoleCursorInfo(output, &info);
  }
  bool setCursorPosition(HANDLE output, COORD at) override {
    return SetConsoleCursorPosition(output, at);
  }
  bool setTextAttribute(HANDLE output, WORD attributes) override {
    return SetConsoleTextAttribute(output, attributes);
  }
  bool getBufferInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO& info) override {
    return GetConsoleScreenBufferInfo(output, &info);
  }
  bool getBufferInfoEx(HANDLE output, CONSOLE_SCREEN_BUFFER_INFOEX& info) override {
    return GetConsoleScreenBufferInfoEx(output, &info);
  }
  bool setBufferInfoEx(HANDLE output, CONSOLE_SCREEN_BUFFER_INFOEX& info) override {
    return SetConsoleScreenBufferInfoEx(output, &info);
  }
  bool setWindowInfo(HANDLE output, const SMALL_RECT& window) override {
    return SetConsoleWindowInfo(output, TRUE, &window);
  }
  bool getFont(HANDLE output, CONSOLE_FONT_INFOEX& font) override {
    return GetCurrentConsoleFontEx(output, FALSE, &font);
  }
  bool setFont(HANDLE output, CONSOLE_FONT_INFOEX& font) override {
    return SetCurrentConsoleFontEx(output, FALSE, &font);
  }
  bool getTitle(wchar_t* title, DWORD size) override {
    SetLastError(ERROR_SUCCESS);
    return GetConsoleTitleW(title, size) > 0 || GetLastError() == ERROR_SUCCESS;
  }
  bool setTitle(const wchar_t* title) override { return SetConsoleTitleW(title); }
  bool writeCells(HANDLE output, const CHAR_INFO* cells, COORD size, SMALL_RECT& area) override {
    return WriteConsoleOutputW(output, cells, size, {0, 0}, &area);
  }
  bool writeCharacters(HANDLE output, const wchar_t* text, DWORD length, COORD at) override {
    DWORD written = 0;
    return WriteConsoleOutputCharacterW(output, text, length, at, &written);
  }
  bool writeText(HANDLE output, const wchar_t* text, DWORD length, DWORD& written) override {
    return WriteConsoleW(output, text, length, &written, nullptr);
  }
  bool directColour() override {
    return GetEnvironmentVariableW(kWindowsTerminalVariable, nullptr, 0) > 0 ||
           windowsBuild() >= kDirectColourBuild;
  }
};

}  // namespace

ConsoleApi& systemConsole() {
  static SystemConsole console;
  return console;
}

}  // namespace hosts::windows
