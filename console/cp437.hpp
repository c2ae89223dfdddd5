// CP437, the PC's character set, and its Unicode glyphs: the screen holds
// CP437 codes, the host terminal shows and sends Unicode in UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace console::cp437 {

// The glyph the PC shows for a code. 0x00 is a blank; 0x01-0x1F and 0x7F are
// the PC's graphic glyphs (☺ ☻ ♥ ... ⌂), never control characters.
char32_t glyph(std::uint8_t code);

// The code whose glyph is `c` (0x00 is never given: a blank is 0x20), or
// nothing when CP437 has no such glyph.
std::optional<std::uint8_t> codeOf(char32_t c);

// Appends `c` to `out` in UTF-8 (`c` a Unicode scalar value).
void appendUtf8(std::string& out, char32_t c);

}  // namespace console::cp437
