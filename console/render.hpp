// Turns the console's screen into the bytes that make a terminal show it.
// Pure: no file descriptors, no state between frames beyond the screens.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.hpp"

namespace console {

// The PC's colour order is BGR, ANSI's is RGB.
constexpr std::array<int, 8> kPcToAnsi{0, 4, 2, 6,
                                       1, 5, 3, 7};  // black blue green cyan red magenta brown gray

inline constexpr int kAttrBlink = 0x80;

// The full SGR state of a PC attribute: ESC [ 0 ; fg ; bg (; 5) m.
std::string sgrOf(std::uint8_t attr);

// The bytes that turn a terminal showing `shown` into one showing `wanted`:
// the cells that differ, then the cursor's position and visibility. With
// `shown` null the terminal's content is unknown and everything is painted.
// Expects autowrap off (the cursor stays on column 80 after writing it) and
// the terminal's cursor where `shown` put it; the pen colour is never
// assumed. Equal screens give "".
std::string render(const Screen* shown, const Screen& wanted);

}  // namespace console
