// The page's picture of the screen: every cell drawn with the VGA font in
// the CGA palette into RGBA pixels, 640 x 400, which the page copies onto
// its canvas. Only the cells that changed since the last paint are drawn
// again, and the rectangle they cover is what the page copies.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.hpp"
#include "hosts/web/vga_font.hpp"

namespace hosts::web {

inline constexpr int kFrameWidth = console::kColumns * kGlyphWidth;
inline constexpr int kFrameHeight = console::kRows * kGlyphHeight;
inline constexpr int kBytesPerPixel = 4;  // red, green, blue, alpha

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the CGA text palette, in the PC's order.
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

Rgb foregroundOf(std::uint8_t attr);
Rgb backgroundOf(std::uint8_t attr);
bool blinks(std::uint8_t attr);

// A rectangle of pixels; empty when nothing changed.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width == 0 || height == 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Frame {
 public:
  Frame();

  // Draws the cells of `screen` that differ from the last paint (all of
  // them the first time) and returns the rectangle they cover. A blinking
  // cell shows its glyph only while `blinkShown`.
  Rect paint(const console::Screen& screen);
  Rect setBlinkShown(bool shown);

  // Whether any cell of the last paint blinks.
  bool anyBlinking() const { return blinkingCells_ > 0; }

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  const console::Screen& shown() const { return shown_; }
  Rgb pixel(int x, int y) const;

 private:
  void drawCell(int row, int col, console::Cell cell);

  std::vector<std::uint8_t> pixels_;
  console::Screen shown_{};
  bool painted_ = false;
  bool blinkShown_ = true;
  int blinkingCells_ = 0;
};

}  // namespace hosts::web
