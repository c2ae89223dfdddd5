// The two built-in pictures and the operation that puts a picture on the
// text screen.
#pragma once

#include <cstdint>

#include "console/console.hpp"

namespace images {

// A ScreenImage is three little-endian 16-bit words (width, height, length
// in bytes of cell data), directly followed by width x height cells of two
// bytes each (CP437 character, then attribute), row by row.
inline constexpr int kHeaderBytes = 6;

// Stores the image's cells into the text buffer from byte `offset`, one row
// every 160 bytes. `image` points at the first cell; the header is read
// from the six bytes in front of it. Touches no other console state.
void showImage(console::Console& console, const std::uint8_t* image, std::uint16_t offset);

// The first cell of each built-in picture (80 x 25, length 4000).
const std::uint8_t* menuImage();
const std::uint8_t* formImage();

}  // namespace images
