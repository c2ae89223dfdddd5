// The PC's 8x16 VGA text font: one row of eight pixels per byte, the
// leftmost pixel in the high bit, sixteen rows from the top for each of the
// 256 CP437 codes.
#pragma once

#include <array>
#include <cstdint>

namespace hosts::web {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

using GlyphRows = std::array<std::uint8_t, kGlyphHeight>;

extern const std::array<GlyphRows, 256> kVgaFont;

}  // namespace hosts::web
