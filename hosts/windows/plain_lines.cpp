#include "hosts/windows/plain_lines.hpp"

#include <windows.h>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/cp437.hpp"
#include "hosts/windows/console_state.hpp"
#include "hosts/windows/emergency.hpp"
#include "hosts/windows/file_system.hpp"
#include "plain/line_splitter.hpp"
#include "plain/plain_mode.hpp"

namespace hosts::windows {

namespace {

constexpr DWORD kReadChunk = 4096;
constexpr char kUnmappable = '?';
constexpr wchar_t kEndOfInput = L'\x1A';  // Ctrl+Z
constexpr char32_t kPastAscii = 0x80;
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kPastLowSurrogates = 0xE000;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr unsigned kSurrogateBits = 10;
constexpr std::string_view kOutputFailed = "appgen: the output cannot be written: ";
constexpr UINT kCp437 = 437;
// How long a console read that came back empty waits for the Ctrl+C that
// may have ended it, which comes on the control handler's thread.
constexpr DWORD kBreakWaitMs = 200;

// Set by Ctrl+C and Ctrl+Break; read between lines. The handler runs on a
// thread of its own.
std::atomic<bool> gInterrupted{false};
HANDLE gInterruptEvent = nullptr;
HANDLE gConsoleInput = nullptr;  // the console lines are read from, if they are

// Ends a console read that Ctrl+C did not end by itself (wine's console
// goes on reading): an Enter completes the line, which is then dropped.
void endConsoleRead() {
  if (gConsoleInput == nullptr) return;
  INPUT_RECORD enter{};
  enter.EventType = KEY_EVENT;
  enter.Event.KeyEvent.bKeyDown = TRUE;
  enter.Event.KeyEvent.wRepeatCount = 1;
  enter.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
  enter.Event.KeyEvent.uChar.UnicodeChar = L'\r';
  DWORD written = 0;
  WriteConsoleInputW(gConsoleInput, &enter, 1, &written);
}

BOOL WINAPI onInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // the emergency's
  gInterrupted = true;
  if (gInterruptEvent != nullptr) SetEvent(gInterruptEvent);
  endConsoleRead();
  return TRUE;
}

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// Writes all of `bytes`; false, with the thread's last error telling why,
// when they cannot be.
bool writeAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return false;
    }
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// The system's words for an error code, on one line.
std::string errorText(DWORD error) {
  char* text = nullptr;
  const DWORD size = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string line = size > 0 ? std::string(text, size) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

class StandardLines : public plain::LineIo {
 public:
  explicit StandardLines(plain::Charset charset)
      : charset_(charset),
        input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        errors_(GetStdHandle(STD_ERROR_HANDLE)),
        consoleInput_(isConsole(input_)) {}

  plain::InputLine readLine() override {
    for (;;) {
      if (gInterrupted) return {plain::InputStatus::Interrupted, {}, false};
      if (std::optional<plain::InputLine> line = lines_.take()) return std::move(*line);
      fill();
    }
  }

  bool write(std::string_view bytes) override {
    if (writeAll(output_, withCrLf(bytes))) return true;
    const std::string line =
        std::string(kOutputFailed) + errorText(GetLastError()) + std::string("\n");
    writeAll(errors_, withCrLf(line));  // nowhere left to say anything when this fails too
    return false;
  }
  void writeError(std::string_view bytes) override { writeAll(errors_, withCrLf(bytes)); }

 private:
  void fill() {
    if (consoleInput_) {
      std::string text;
      if (readConsoleText(input_, charset_, text)) {
        lines_.append(text);
        return;
      }
    } else {
      std::array<char, kReadChunk> chunk{};
      DWORD read = 0;
      if (ReadFile(input_, chunk.data(), kReadChunk, &read, nullptr) && read > 0) {
        lines_.append(std::string_view(chunk.data(), read));
        return;
      }
    }
    // Ctrl+C ends a console read with nothing; its event may still be on
    // its way.
    if (consoleInput_ && gInterruptEvent != nullptr) {
      WaitForSingleObject(gInterruptEvent, kBreakWaitMs);
      if (gInterrupted) return;
    }
    lines_.finish();  // the end of a file, a pipe closed, or no input at all
  }

  plain::Charset charset_;
  HANDLE input_;
  HANDLE output_;
  HANDLE errors_;
  bool consoleInput_;
  plain::LineSplitter lines_;
};

// The console as plain mode has it: the code pages of its character set,
// Ctrl+C taken by onInterrupt, and the emergency ways out, which remove a
// temporary file the writer has in progress and put the code pages back.
// All is given back however plain mode ends, an escaping exception too.
class PlainSession {
 public:
  PlainSession(const ConsoleState& found, UINT codePage) : found_(found) {
    if (found_.input != nullptr) SetConsoleCP(codePage);
    if (found_.output != nullptr) SetConsoleOutputCP(codePage);
    emergency::Session session;
    session.found = found_;
    emergency::begin(session);
    gInterruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gConsoleInput = found_.input;
    // Called before the emergency's handler, which is installed earlier.
    SetConsoleCtrlHandler(onInterrupt, TRUE);
  }
  ~PlainSession() {
    SetConsoleCtrlHandler(onInterrupt, FALSE);
    // After a break, nothing typed meanwhile (nor the Enter that ended the
    // read) is left for the shell.
    if (gInterrupted && found_.input != nullptr) FlushConsoleInputBuffer(found_.input);
    gConsoleInput = nullptr;
    emergency::end();
    if (gInterruptEvent != nullptr) CloseHandle(gInterruptEvent);
    gInterruptEvent = nullptr;
    if (found_.input != nullptr) SetConsoleCP(found_.inputCodePage);
    if (found_.output != nullptr) SetConsoleOutputCP(found_.outputCodePage);
  }
  PlainSession(const PlainSession&) = delete;
  PlainSession& operator=(const PlainSession&) = delete;

 private:
  ConsoleState found_;
};

}  // namespace

bool readConsoleText(HANDLE input, plain::Charset charset, std::string& bytes) {
  std::array<wchar_t, kReadChunk> chunk{};
  DWORD read = 0;
  if (!ReadConsoleW(input, chunk.data(), kReadChunk, &read, nullptr) || read == 0) return false;
  // Ctrl+Z at the start of a line ends the input, as ReadFile has it.
  if (chunk[0] == kEndOfInput) return false;
  bytes += consoleTextIn(std::wstring_view(chunk.data(), read), charset);
  return true;
}

std::string consoleTextIn(std::wstring_view text, plain::Charset charset) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (c >= kFirstHighSurrogate && c < kFirstLowSurrogate && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= kFirstLowSurrogate && low < kPastLowSurrogates) {
        c = kFirstSupplementary + ((c - kFirstHighSurrogate) << kSurrogateBits) +
            (low - kFirstLowSurrogate);
        ++i;
      }
    }
    const bool surrogate = c >= kFirstHighSurrogate && c < kPastLowSurrogates;
    if (c < kPastAscii) {
      bytes += static_cast<char>(c);
    } else if (surrogate) {
      bytes += kUnmappable;  // half of a pair: no character
    } else if (charset == plain::Charset::Utf8) {
      console::cp437::appendUtf8(bytes, c);
    } else if (const auto code = console::cp437::codeOf(c);
               code && charset == plain::Charset::Cp437) {
      bytes += static_cast<char>(*code);
    } else {
      bytes += kUnmappable;
    }
  }
  return bytes;
}

std::string withCrLf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  for (const char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int runPlainMode(std::optional<plain::Charset> charset, forms::ApplicationStore& store) {
  // Only the code pages change, and only on a console; everything else of
  // the console is as the user had it.
  ConsoleState found = captureConsole(systemConsole(), GetStdHandle(STD_INPUT_HANDLE),
                                      GetStdHandle(STD_OUTPUT_HANDLE));
  found.colours.reset();
  found.rasterFont.reset();
  found.title.reset();
  const bool onConsole = found.input != nullptr || found.output != nullptr;
  const plain::Charset spoken = charset     ? *charset
                                : onConsole ? plain::Charset::Cp437
                                            : plain::Charset::Utf8;
  const PlainSession session(found, spoken == plain::Charset::Utf8 ? CP_UTF8 : kCp437);
  StandardLines io(spoken);
  return plain::runPlainMode(io, spoken, store);
}

}  // namespace hosts::windows
