// UTF-8 read one character at a time, as strictly as the caller asks: the
// pictures' glyphs as they are authored, the lines of plain mode, the keys
// a terminal sends. Usable at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console::utf8 {

enum class Strictness {
  // The bytes' structure alone: a lead byte and its continuation bytes.
  // An overlong form or a surrogate is read as the value it spells.
  Structure,
  // Unicode scalar values only: no overlong form, no surrogate, nothing
  // past U+10FFFF.
  Scalar,
};

inline constexpr std::size_t kLongestSequence = 4;

// A continuation byte: 10xxxxxx, six bits of the value.
inline constexpr std::uint8_t kContinuationMask = 0xC0;
inline constexpr std::uint8_t kContinuationMark = 0x80;
inline constexpr std::uint8_t kContinuationBits = 0x3F;
inline constexpr int kBitsPerContinuation = 6;

inline constexpr char32_t kFirstSurrogate = 0xD800;
inline constexpr char32_t kLastSurrogate = 0xDFFF;
inline constexpr char32_t kLastScalar = 0x10FFFF;

constexpr bool isContinuation(std::uint8_t byte) {
  return (byte & kContinuationMask) == kContinuationMark;
}

// How many bytes the character `lead` begins has: 1 for ASCII, 2 to 4, or 0
// for a byte that begins none (a continuation byte, a byte no form of
// UTF-8 has, and with Scalar a lead byte only an overlong form or a value
// past U+10FFFF can have: C0, C1, F5 and above).
constexpr std::size_t sequenceLength(std::uint8_t lead, Strictness strictness) {
  // The first byte of each length, the overlong leads of two bytes, and
  // the last lead of a value up to U+10FFFF.
  constexpr std::uint8_t kFirstOfTwo = 0xC0, kFirstOfThree = 0xE0, kFirstOfFour = 0xF0,
                         kPastFour = 0xF8, kFirstShortestOfTwo = 0xC2, kLastScalarLead = 0xF4;
  const bool scalar = strictness == Strictness::Scalar;
  if (lead < kContinuationMark) return 1;
  if (lead < kFirstOfTwo) return 0;
  if (lead < kFirstOfThree) return scalar && lead < kFirstShortestOfTwo ? 0 : 2;
  if (lead < kFirstOfFour) return 3;
  if (lead < kPastFour) return scalar && lead > kLastScalarLead ? 0 : 4;
  return 0;
}

struct Decoded {
  std::optional<char32_t> value;  // nothing for a malformed character
  // The bytes read: the whole character, or those up to the byte that
  // broke it off (at least one).
  std::size_t size = 1;
};

// The character that begins at `at` in `text` (of char or char8_t).
template <typename Char>
constexpr Decoded decode(std::basic_string_view<Char> text, std::size_t at, Strictness strictness) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::size_t length = sequenceLength(byte(0), strictness);
  if (length == 0) return {std::nullopt, 1};
  if (length == 1) return {byte(0), 1};
  // The lead byte's value bits: those below its marking 1s and the 0 after them.
  constexpr std::uint8_t kLeadBits = 0x7F;
  char32_t value = byte(0) & (kLeadBits >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size() || !isContinuation(byte(i))) return {std::nullopt, i};
    value = (value << kBitsPerContinuation) | (byte(i) & kContinuationBits);
  }
  if (strictness == Strictness::Scalar) {
    // The least value each length may spell; anything less is overlong.
    constexpr char32_t kLeast[kLongestSequence + 1] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[length] || (value >= kFirstSurrogate && value <= kLastSurrogate) ||
        value > kLastScalar) {
      return {std::nullopt, length};
    }
  }
  return {value, length};
}

}  // namespace console::utf8
