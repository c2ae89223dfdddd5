// The one UTF-8 reader, at each strictness its callers name: the bytes'
// structure alone (the pictures' glyphs, checked against the CP437 table
// afterwards), or Unicode scalar values only (typed keys, plain mode's lines).
#include "console/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

using console::utf8::decode;
using console::utf8::Strictness;

struct Case {
  const char* name;
  std::string_view bytes;
  // What each strictness reads at the start: the value (nothing for a
  // malformed character) and how many bytes it took.
  std::optional<char32_t> structure;
  std::optional<char32_t> scalar;
  std::size_t size;
};

const std::vector<Case> kCases = {
    {"ASCII", "a", U'a', U'a', 1},
    {"NUL", std::string_view("\0", 1), U'\0', U'\0', 1},
    {"two bytes", "\xc3\xa9", U'é', U'é', 2},
    {"three bytes", "\xe2\x96\x91", U'░', U'░', 3},
    {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600', U'\U0001F600', 4},
    {"the last scalar value", "\xf4\x8f\xbf\xbf", U'\U0010FFFF', U'\U0010FFFF', 4},
    {"only the first character", "ab", U'a', U'a', 1},
    // Well formed, but no scalar value.
    {"overlong two bytes", "\xc1\xbf", U'\x7f', std::nullopt, 0},
    {"overlong three bytes", "\xe0\x80\xaf", U'/', std::nullopt, 3},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", U'\uffff', std::nullopt, 4},
    {"surrogate", "\xed\xa0\x80", char32_t{0xD800}, std::nullopt, 3},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", char32_t{0x110000}, std::nullopt, 4},
    // Malformed at either strictness.
    {"stray continuation", "\xa9", std::nullopt, std::nullopt, 1},
    {"no form of UTF-8", "\xff", std::nullopt, std::nullopt, 1},
    {"five-byte lead", "\xf8\x88\x80\x80\x80", std::nullopt, std::nullopt, 1},
    {"broken off by a letter",
     "\xe2\x96"
     "a",
     std::nullopt, std::nullopt, 2},
    {"cut off by the end", "\xf0\x9f\x98", std::nullopt, std::nullopt, 3},
};

TEST(Utf8, EachStrictnessReadsWhatItAllows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto structure = decode(c.bytes, 0, Strictness::Structure);
    EXPECT_EQ(structure.value, c.structure);
    const auto scalar = decode(c.bytes, 0, Strictness::Scalar);
    EXPECT_EQ(scalar.value, c.scalar);
    // Where both read a character they read the same bytes; a lead byte
    // that only an overlong form has is refused at once by Scalar.
    if (c.size != 0) {
      EXPECT_EQ(scalar.size, c.size);
      EXPECT_EQ(structure.size, c.size);
    } else {
      EXPECT_EQ(scalar.size, 1u);
      EXPECT_EQ(structure.size, 2u);
    }
  }
}

TEST(Utf8, ReadsFromAnyPositionAndAtCompileTime) {
  constexpr std::u8string_view kText = u8"a░é";
  static_assert(decode(kText, 1, Strictness::Scalar).value == U'░');
  static_assert(decode(kText, 4, Strictness::Structure).size == 2);
  EXPECT_EQ(decode(std::string_view("x\xc3\xa9"), 1, Strictness::Scalar).value, U'é');
}

}  // namespace
