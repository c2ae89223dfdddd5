// A console for the Windows host's tests: a screen buffer of its own, of a
// chosen size, and the console's input, into which records are written as
// if typed. Needs a console (the tests run under wine-console).
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// The console's input ("CONIN$") or its active screen buffer ("CONOUT$"),
// opened for reading and writing; INVALID_HANDLE_VALUE without a console.
inline HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

class TestConsole {
 public:
  TestConsole(SHORT columns, SHORT rows) {
    input_ = openConsole(L"CONIN$");
    output_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("no console: run the test under wine-console");
    }
    resize(columns, rows);
    FlushConsoleInputBuffer(input_);
  }
  ~TestConsole() {
    CloseHandle(output_);
    CloseHandle(input_);
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }

  // Buffer and window both `columns` x `rows`.
  void resize(SHORT columns, SHORT rows) {
    const SMALL_RECT small{0, 0, 0, 0};
    SetConsoleWindowInfo(output_, TRUE, &small);
    if (!SetConsoleScreenBufferSize(output_, {columns, rows})) {
      throw std::runtime_error("cannot size the screen buffer");
    }
    const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    if (!SetConsoleWindowInfo(output_, TRUE, &window)) {
      throw std::runtime_error("cannot size the window");
    }
  }

  // Every cell of the buffer becomes `ch` in `attributes`.
  void fill(wchar_t ch, WORD attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, ch, cells, {0, 0}, &done);
    FillConsoleOutputAttribute(output_, attributes, cells, {0, 0}, &done);
  }

  // The cell at buffer column `x`, row `y`, counted from 0.
  CHAR_INFO cell(SHORT x, SHORT y) const {
    CHAR_INFO info{};
    SMALL_RECT area{x, y, x, y};
    if (!ReadConsoleOutputW(output_, &info, {1, 1}, {0, 0}, &area)) {
      throw std::runtime_error("cannot read the console's cells");
    }
    return info;
  }

  // The characters of row `y` from column `x`, `count` of them.
  std::wstring text(SHORT x, SHORT y, SHORT count) const {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(count));
    SMALL_RECT area{x, y, static_cast<SHORT>(x + count - 1), y};
    if (!ReadConsoleOutputW(output_, cells.data(), {count, 1}, {0, 0}, &area)) {
      throw std::runtime_error("cannot read the console's cells");
    }
    std::wstring s;
    for (const CHAR_INFO& c : cells) s += c.Char.UnicodeChar;
    return s;
  }

  void write(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    if (!WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written) ||
        written != records.size()) {
      throw std::runtime_error("cannot write input records");
    }
  }

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

inline INPUT_RECORD keyRecord(WORD virtualKey, wchar_t ch, bool down = true, DWORD controls = 0,
                              WORD repeat = 1) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = ch;
  record.Event.KeyEvent.dwControlKeyState = controls;
  return record;
}

// A mouse record with the pointer at buffer column `x`, row `y` (from 0).
inline INPUT_RECORD mouseRecord(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0) {
  INPUT_RECORD record{};
  record.EventType = MOUSE_EVENT;
  record.Event.MouseEvent.dwMousePosition = {x, y};
  record.Event.MouseEvent.dwButtonState = buttons;
  record.Event.MouseEvent.dwEventFlags = flags;
  return record;
}

inline INPUT_RECORD resizeRecord(SHORT columns, SHORT rows) {
  INPUT_RECORD record{};
  record.EventType = WINDOW_BUFFER_SIZE_EVENT;
  record.Event.WindowBufferSizeEvent.dwSize = {columns, rows};
  return record;
}

}  // namespace testing_support
