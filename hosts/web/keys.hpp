// The page's keys as the console sees them. The page reports each key as
// one number: a typed character is its Unicode code point; a named key
// (from keydown, or one of the on-screen keys) is kNamedKeyBase plus its
// number below; kNoKey is none. The table of named keys below is the only
// one: the page gets it once at start (namedKeyNames), so the names it
// reads from keydown and the numbers it reports cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

struct NamedKeyEntry {
  // The name the browser gives the key in KeyboardEvent.key; Ctrl+C, a
  // chord, has a name of the page's own.
  std::string_view domName;
  NamedKey key;
  console::Key (*consoleKey)();
};

inline constexpr std::array<NamedKeyEntry, 8> kNamedKeys{{
    {"ArrowUp", NamedKey::Up, console::Key::up},
    {"ArrowDown", NamedKey::Down, console::Key::down},
    {"Home", NamedKey::Home, console::Key::home},
    {"End", NamedKey::End, console::Key::end},
    {"Enter", NamedKey::Enter, console::Key::enter},
    {"Escape", NamedKey::Escape, console::Key::escape},
    {"Backspace", NamedKey::Backspace, console::Key::backspace},
    {"Ctrl+C", NamedKey::CtrlC, console::Key::ctrlC},
}};

// The number the page reports for a named key.
constexpr std::int32_t reportedOf(NamedKey key) {
  return kNamedKeyBase + static_cast<std::int32_t>(key);
}

// The table as the page reads it: "name=number" pairs, one a line.
std::string_view namedKeyNames();

// The key a reported number stands for. A typed character becomes its
// CP437 code; one that CP437 lacks, or whose code is one of the PC's
// control codes (the heart is not Ctrl+C), is unmappable, and so is a
// number that names no key.
console::Key keyOf(std::int32_t reported);

}  // namespace hosts::web
