// Pictures written as text: each row is a line of glyphs, the way the
// picture looks, with a line of colour keys under it, one key per cell.
// build() turns such rows into the bytes of a screen image at compile time;
// a row of the wrong width, a glyph without a CP437 code or an unknown
// colour key stops the build with an error that names the mistake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/colour.hpp"
#include "console/cp437.hpp"
#include "console/utf8.hpp"
#include "images/image.hpp"

namespace images::art {

struct Row {
  std::u8string_view glyphs;  // UTF-8, one glyph per cell
  std::string_view colours;   // one key of kPalette per cell
};

struct PaletteEntry {
  char key;
  std::uint8_t attribute;
};

using console::attributeOf;
using namespace console::colour;

// The colour keys. A blank key is allowed only under a space, so that every
// visible glyph has a key one can read.
// clang-format off
inline constexpr std::array kPalette{
    PaletteEntry{' ', attributeOf(kWhite, kBlack)},  // blank: a space on black
    PaletteEntry{'W', attributeOf(kWhite, kBlack)},
    PaletteEntry{'g', attributeOf(kLightGray, kBlack)},
    PaletteEntry{'d', attributeOf(kDarkGray, kBlack)},
    PaletteEntry{'G', attributeOf(kLightGray, kLightGray)},
    PaletteEntry{'x', attributeOf(kDarkGray, kLightGray)},
    PaletteEntry{'X', attributeOf(kWhite, kLightGray)},
    PaletteEntry{'b', attributeOf(kBlue, kBlack)},
    PaletteEntry{'l', attributeOf(kLightBlue, kBlack)},
    PaletteEntry{'B', attributeOf(kLightBlue, kBlue)},
    PaletteEntry{'m', attributeOf(kMagenta, kBlack)},
    PaletteEntry{'M', attributeOf(kDarkGray, kMagenta)},
    PaletteEntry{'p', attributeOf(kLightMagenta, kBlack)},
};
// clang-format on

// Never defined: a call reached while building a picture makes the build
// fail, and the compiler's message names the function.
void rowHasWrongWidth();
void pictureIsTooLarge();
void glyphHasNoCp437Code();
void malformedUtf8();
void unknownColourKey();
void blankColourUnderVisibleGlyph();

// The code of a glyph in the console's one CP437 table.
constexpr std::uint8_t cp437Code(char32_t glyph) {
  if (const auto code = console::cp437::codeOf(glyph)) return *code;
  glyphHasNoCp437Code();
  return 0;
}

constexpr std::uint8_t attributeOfKey(char key, std::uint8_t code) {
  if (key == ' ' && code != ' ') blankColourUnderVisibleGlyph();
  for (const PaletteEntry& entry : kPalette) {
    if (entry.key == key) return entry.attribute;
  }
  unknownColourKey();
  return 0;
}

// The header (width, height, length, little-endian) followed by the cells.
template <std::size_t Width, std::size_t Height>
consteval auto build(const std::array<Row, Height>& rows) {
  constexpr std::size_t kLength = Width * Height * 2;
  if (Width == 0 || Height == 0 || Width > 0xFFFF || Height > 0xFFFF || kLength > 0xFFFF) {
    pictureIsTooLarge();
  }
  std::array<std::uint8_t, kHeaderBytes + kLength> bytes{};
  const auto putWord = [&](std::size_t at, std::size_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  putWord(0, Width);
  putWord(2, Height);
  putWord(4, kLength);

  std::size_t out = kHeaderBytes;
  for (const Row& row : rows) {
    if (row.colours.size() != Width) rowHasWrongWidth();
    std::size_t at = 0;
    for (std::size_t col = 0; col < Width; ++col) {
      if (at >= row.glyphs.size()) rowHasWrongWidth();
      // The glyph's check is the CP437 table's; its bytes need only be
      // well formed.
      const console::utf8::Decoded decoded =
          console::utf8::decode(row.glyphs, at, console::utf8::Strictness::Structure);
      if (!decoded.value) malformedUtf8();
      at += decoded.size;
      const std::uint8_t code = cp437Code(*decoded.value);
      bytes[out++] = code;
      bytes[out++] = attributeOfKey(row.colours[col], code);
    }
    if (at != row.glyphs.size()) rowHasWrongWidth();
  }
  return bytes;
}

}  // namespace images::art
