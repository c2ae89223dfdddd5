// The colours of the PC text screen: the 16 colours of the CGA palette by
// name, in the palette's order, and the attribute byte that holds a cell's
// foreground, background and blink.
#pragma once

#include <array>
#include <cstdint>

namespace console {

namespace colour {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGray = 7;
inline constexpr int kDarkGray = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

}  // namespace colour

// Colours 8-15 are the bright forms of colours 0-7.
inline constexpr int kBrightBit = 8;

struct Rgb {
  int red;
  int green;
  int blue;
};

// How the CGA shows each colour. Brown (6) is the CGA's own #AA5500, not the
// dark yellow that its bits would give.
inline constexpr std::array<Rgb, 16> kCgaPalette{{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light gray
    {0x55, 0x55, 0x55},  // dark gray
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // white
}};

// Attribute byte: foreground in bits 0-3, background in bits 4-6, blink in
// bit 7. Only the eight dark colours can be backgrounds.
inline constexpr std::uint8_t kForegroundBits = 0x0F;
inline constexpr int kBackgroundShift = 4;
inline constexpr std::uint8_t kBackgroundBits = 0x07;  // once shifted down
inline constexpr std::uint8_t kBlinkBit = 0x80;
inline constexpr int kBlinkingForeground = 16;  // a foreground of 16-31 blinks

constexpr int foregroundOf(std::uint8_t attr) {
  return attr & kForegroundBits;
}
constexpr int backgroundOf(std::uint8_t attr) {
  return (attr >> kBackgroundShift) & kBackgroundBits;
}
constexpr bool blinksIn(std::uint8_t attr) {
  return (attr & kBlinkBit) != 0;
}

// Attribute of a colour as the console sets it: (bg mod 8) * 16 + (fg mod
// 16), plus the blink bit when fg is 16 or more.
constexpr std::uint8_t attributeOf(int fg, int bg) {
  return static_cast<std::uint8_t>(((bg & kBackgroundBits) << kBackgroundShift) |
                                   (fg & kForegroundBits) |
                                   (fg >= kBlinkingForeground ? kBlinkBit : 0));
}

}  // namespace console
