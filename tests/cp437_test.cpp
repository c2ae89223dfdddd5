/*
 * Checks the CP437 table in both directions: a code goes through glyph() to a Unicode character,
 * codeOf() must lead back to the same code, and appendUtf8() turns a character into bytes. Anchors
 * pin single codes, while the loops over the table check what the way back depends on, that no
 * glyph repeats. Codes 0x00 and 0x20 share the space, so both loops make an exception for code 0.
 */
#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using console::cp437::appendUtf8;
using console::cp437::codeOf;
using console::cp437::glyph;

TEST(Cp437, AnchorsShowThePcGlyphs) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const std::vector<Case> cases = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x0D, U'♪'}, {0x1B, U'←'},      {0x1F, U'▼'},
      {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x82, U'é'},      {0x9E, U'₧'},
      {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xCD, U'═'}, {0xDB, U'█'},      {0xDC, U'▄'},
      {0xDF, U'▀'}, {0xE1, U'ß'}, {0xEE, U'ε'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // A std::uint8_t would be streamed as a character, so it is widened to int to print as hex.
    EXPECT_EQ(glyph(c.code), c.glyph) << "code 0x" << std::hex << int{c.code};
  }
}

TEST(Cp437, EveryCodeButZeroComesBackThroughItsGlyph) {
  for (int code = 1; code < 256; ++code) {
    auto back = codeOf(glyph(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << "code " << code;
    EXPECT_EQ(*back, code);
  }
  // The blank of code 0 is the space's.
  EXPECT_EQ(codeOf(U' '), std::optional<std::uint8_t>{0x20});
}

TEST(Cp437, NoGlyphIsAControlCharacter) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t g = glyph(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(g < 0x20 || g == 0x7F || (g >= 0x80 && g <= 0x9F)) << "code " << code;
    if (code != 0) {
      EXPECT_TRUE(seen.insert(g).second) << "glyph of code " << code << " repeats";
    }
  }
}

TEST(Cp437, CharactersOutsideTheSetHaveNoCode) {
  // The last two are control characters whose numbers are also codes: code 0x7F shows U+2302, so
  // U+007F itself has no code.
  for (char32_t c : {U'€', U'ł', U'Ж', U'中', U'😀', char32_t{0x07}, char32_t{0x7F}}) {
    EXPECT_FALSE(codeOf(c).has_value()) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(Cp437, Utf8EncodesEachLength) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {U'A', "A"},
      {U'é', "\xC3\xA9"},
      {U'█', "\xE2\x96\x88"},
      {U'😀', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendUtf8(out, c.c);
    EXPECT_EQ(out, c.utf8);
  }
}

}  // namespace
