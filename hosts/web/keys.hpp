// The page's keys as the console sees them. The page reports each key as
// one number: a typed character is its Unicode code point; a named key
// (from keydown) is kNamedKeyBase plus its number below; kNoKey is none.
// library.js uses the same numbers.
#pragma once

#include <cstdint>

#include "console/key.hpp"

namespace hosts::web {

inline constexpr std::int32_t kNoKey = -1;
inline constexpr std::int32_t kNamedKeyBase = 0x200000;  // above every code point

enum class NamedKey : std::int32_t {
  Up = 1,
  Down = 2,
  Home = 3,
  End = 4,
  Enter = 5,
  Escape = 6,
  Backspace = 7,
  CtrlC = 8,
};

// The key a reported number stands for. A typed character becomes its
// CP437 code; one that CP437 lacks, or whose code is one of the PC's
// control codes (the heart is not Ctrl+C), is unmappable, and so is a
// number that names no key.
console::Key keyOf(std::int32_t reported);

}  // namespace hosts::web
