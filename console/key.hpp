// One key as the PC keyboard reports it: an ordinary character code, or an
// extended key with its scan code.
#pragma once

#include <cstdint>
#include <string>

namespace console {

namespace scan {
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
}  // namespace scan

namespace code {
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
}  // namespace code

// What a mouse report tells: a press of the main button, or a turn of the
// wheel.
namespace mouse {
inline constexpr std::uint8_t kPress = 0;
inline constexpr std::uint8_t kWheelUp = 1;
inline constexpr std::uint8_t kWheelDown = 2;
}  // namespace mouse

struct Key {
  enum class Kind : std::uint8_t {
    Char,        // `code` is a CP437 character code (Enter 13, Escape 27, Backspace 8, Ctrl+C 3)
    Extended,    // `code` is a PC scan code (Up 72, Down 80, Home 71, End 79)
    Unmappable,  // a typed character that has no CP437 code
    Mouse,       // `code` is a mouse:: action at `row` and `col` (from 1)
  };
  Kind kind = Kind::Char;
  std::uint8_t code = 0;
  // Where a mouse report points: on the terminal as the decoder reads it,
  // on the screen once the host has taken its view into account.
  int row = 0;
  int col = 0;

  static constexpr Key character(std::uint8_t c) { return {Kind::Char, c}; }
  static constexpr Key extended(std::uint8_t scanCode) { return {Kind::Extended, scanCode}; }
  static constexpr Key unmappable() { return {Kind::Unmappable, 0}; }
  static constexpr Key mouseAt(std::uint8_t action, int row, int col) {
    return {Kind::Mouse, action, row, col};
  }
  static constexpr Key up() { return extended(scan::kUp); }
  static constexpr Key down() { return extended(scan::kDown); }
  static constexpr Key home() { return extended(scan::kHome); }
  static constexpr Key end() { return extended(scan::kEnd); }
  static constexpr Key enter() { return character(code::kEnter); }
  static constexpr Key escape() { return character(code::kEscape); }
  static constexpr Key backspace() { return character(code::kBackspace); }
  static constexpr Key ctrlC() { return character(code::kCtrlC); }

  friend bool operator==(const Key&, const Key&) = default;
};

// The key a typed character is, whichever way it came (UTF-8 bytes, a
// console's key record, a page's text event): its CP437 code. A character
// CP437 lacks is unmappable, and so is a glyph whose code is one of the
// PC's control codes (Enter, Backspace, Escape, Ctrl+C and the other
// Ctrl+letters, and DEL): those glyphs (♪ ◘ ← ♥ ⌂ ...) can be typed or
// pasted, but only the key itself carries the code.
Key typedKey(char32_t c);

// The key string of a key poll: one character, or NUL and the scan code.
// An unmappable key and a mouse report have no key string (empty).
std::string keyString(const Key& key);

}  // namespace console
