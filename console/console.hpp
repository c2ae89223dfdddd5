// The text console: the screen model, colours, cursor, printing, key polls,
// line input and the program's ways of ending. Everything that reaches the
// terminal goes through here; the host only shows what this model holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.hpp"
#include "console/screen.hpp"

namespace console {

// Exit statuses.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitBreak = 130;  // as a program interrupted by Ctrl+C
inline constexpr int kExitInputClosed = 1;

// Thrown to end the program; the main loop (menu::runProgram) catches it and
// returns `status`; the host gives the terminal back when it goes.
// Nothing else should catch it.
struct ProgramEnd {
  int status = kExitNormal;
};

inline constexpr int kErrorIllegalFunctionCall = 5;
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";

inline constexpr std::size_t kLineInputLimit = 255;

// What a screen reader is told when line input refuses a key.
inline constexpr std::string_view kRefusedCharacter = "Refused: the PC has no such character";
inline constexpr std::string_view kRefusedLineFull = "Refused: the line is full";
inline constexpr int kInitialForeground = colour::kLightGray;
inline constexpr int kInitialBackground = colour::kBlack;

class Console {
 public:
  explicit Console(Host& host);

  // All 25 rows become spaces in the current attribute; cursor to 1,1.
  void clearScreen();

  // fg 0-31, bg 0-15; anything else is error 5.
  void setColor(int fg, int bg);
  void setColor(int fg);  // keeps the background

  // row 1-25, col 1-80, cursorVisible 0 or 1; anything else is error 5.
  void locate(int row, int col);
  void locate(int row, int col, int cursorVisible);

  // Fills cells from the cursor in the current attribute; past column 80 the
  // cursor waits at the end of the row, and the next character or a newline
  // moves it down. Newline on row 24 or 25 scrolls rows 1-24 up.
  void print(std::string_view text, bool newline);

  // Never waits: "" with no key, else one character, or NUL and a scan code.
  // A mouse report has no key string: the poll gives "" and keeps it for
  // takeMouse().
  std::string pollKey();
  // The mouse report the last poll read, if it read one; taken once.
  std::optional<Key> takeMouse();

  // Writes the prompt, shows the cursor, reads and echoes a line of at most
  // 255 characters (Backspace, Escape empties, Enter ends), restores the
  // cursor's visibility and ends with a newline. Ctrl+C is a *Break*.
  // `typed` stands in the line as if typed already, as far as the line
  // takes it (printable characters, 255 at most).
  std::string lineInput(std::string_view prompt, std::string_view typed = {});

  // The screen keeps what it shows, the cursor is shown where it stands.
  [[noreturn]] void endProgram();

  // Writes the report "\r\n<message> in module <NAME> at address hhhh:hhhh\r\n",
  // then "Hit any key to return to system", waits for a key, exits with 1.
  [[noreturn]] void fatalError(int number, std::string_view message);

  // Shows the screen, then lets `duration` pass without reading keys.
  void pause(Duration duration);

  // Tells a screen reader `text` (the host's announce); the screen stays.
  void announce(std::string_view text);

  // For showImage: the video mode, byte stores straight into the 80x25 text
  // buffer (160 bytes a row, character then attribute; stores beyond the
  // 4000 visible bytes change nothing), and raw writes to standard output.
  int videoMode() const;
  void storeTextBuffer(std::size_t byteOffset, std::uint8_t byte);
  void writeStandardOutput(std::string_view bytes);

  const Screen& screen() const { return screen_; }
  std::uint8_t attribute() const { return attributeOf(foreground_, background_); }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // True when the cursor waits past the end of its row.
  bool cursorWaiting() const { return waiting_; }

 private:
  Host& host_;
  Screen screen_{};
  int foreground_ = kInitialForeground;
  int background_ = kInitialBackground;
  bool waiting_ = false;
  std::optional<Key> mouse_;
};

}  // namespace console
