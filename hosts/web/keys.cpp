#include "hosts/web/keys.hpp"

#include <cstddef>

namespace hosts::web {

namespace {

constexpr std::int32_t kLastCodePoint = 0x10FFFF;
constexpr std::size_t kNamesCapacity = 160;

struct NamesText {
  std::array<char, kNamesCapacity> chars{};
  std::size_t size = 0;
  constexpr void add(char c) { chars[size++] = c; }
};

// Written at compile time, so that the page's table costs no code.
constexpr NamesText kNames = [] {
  NamesText text;
  for (const NamedKeyEntry& entry : kNamedKeys) {
    for (const char c : entry.domName) text.add(c);
    text.add('=');
    std::array<char, 10> digits{};
    std::size_t count = 0;
    for (std::int32_t n = reportedOf(entry.key); n > 0; n /= 10) {
      digits[count++] = static_cast<char>('0' + n % 10);
    }
    while (count > 0) text.add(digits[--count]);
    text.add('\n');
  }
  return text;
}();

}  // namespace

std::string_view namedKeyNames() {
  return {kNames.chars.data(), kNames.size};
}

console::Key keyOf(std::int32_t reported) {
  if (reported >= kNamedKeyBase) {
    for (const NamedKeyEntry& entry : kNamedKeys) {
      if (reportedOf(entry.key) == reported) return entry.consoleKey();
    }
    return console::Key::unmappable();
  }
  if (reported < 0 || reported > kLastCodePoint) return console::Key::unmappable();
  return console::typedKey(static_cast<char32_t>(reported));
}

}  // namespace hosts::web
