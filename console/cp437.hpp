// CP437, the PC's character set, and its Unicode glyphs: the screen holds
// CP437 codes, a UTF-8 terminal shows and sends their Unicode glyphs. The
// table is the one the whole program reads, at run time and, for the
// pictures, at compile time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace console::cp437 {

namespace table {

// The glyph of every code, 16 a line.
// clang-format off
inline constexpr std::array<char32_t, 256> kGlyphs{
    /* 0x00 */ U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    /* 0x10 */ U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    /* 0x20 */ U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    /* 0x30 */ U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    /* 0x40 */ U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    /* 0x50 */ U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    /* 0x60 */ U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    /* 0x70 */ U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    /* 0x80 */ U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    /* 0x90 */ U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    /* 0xA0 */ U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    /* 0xB0 */ U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    /* 0xC0 */ U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    /* 0xD0 */ U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    /* 0xE0 */ U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    /* 0xF0 */ U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

using Entry = std::pair<char32_t, std::uint8_t>;

// The glyph table turned round and sorted by glyph, for binary search. Code
// 0x00 is left out: its blank belongs to 0x20.
inline constexpr std::array<Entry, 255> kCodes = [] {
  std::array<Entry, 255> codes{};
  for (int code = 1; code < 256; ++code) {
    codes[code - 1] = {kGlyphs[code], static_cast<std::uint8_t>(code)};
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}();

static_assert(std::adjacent_find(kCodes.begin(), kCodes.end(),
                                 [](const Entry& a, const Entry& b) {
                                   return a.first == b.first;
                                 }) == kCodes.end(),
              "every code has its own glyph");

}  // namespace table

// The glyph the PC shows for a code. 0x00 is a blank; 0x01-0x1F and 0x7F are
// the PC's graphic glyphs (☺ ☻ ♥ ... ⌂), never control characters.
constexpr char32_t glyph(std::uint8_t code) {
  return table::kGlyphs[code];
}

// The code whose glyph is `c` (0x00 is never given: a blank is 0x20), or
// nothing when CP437 has no such glyph.
constexpr std::optional<std::uint8_t> codeOf(char32_t c) {
  const auto it =
      std::lower_bound(table::kCodes.begin(), table::kCodes.end(), c,
                       [](const table::Entry& e, char32_t key) { return e.first < key; });
  if (it == table::kCodes.end() || it->first != c) return std::nullopt;
  return it->second;
}

// Appends `c` to `out` in UTF-8 (`c` a Unicode scalar value).
void appendUtf8(std::string& out, char32_t c);

}  // namespace console::cp437
