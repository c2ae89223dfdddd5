// The page's picture of the screen: every cell drawn with the VGA font in
// the CGA palette (console/colour.hpp) into RGBA pixels, 640 x 400 in cells
// eight dots wide, or 720 x 400 in the VGA text mode's nine-dot cells, which
// the page copies onto its canvas. Only the cells that changed since the
// last paint are drawn again, and the rectangle they cover is what the page
// copies.
#pragma once

#include <cstdint>
#include <vector>

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "hosts/web/vga_font.hpp"

namespace hosts::web {

inline constexpr int kFrameWidth = console::kColumns * kGlyphWidth;
inline constexpr int kFrameHeight = console::kRows * kGlyphHeight;
// The VGA's cells are nine dots wide: the ninth is blank, except for the
// line-drawing glyphs 0xC0-0xDF, whose eighth dot it repeats so that their
// lines join.
inline constexpr int kNineDotCellWidth = kGlyphWidth + 1;
inline constexpr int kNineDotFrameWidth = console::kColumns * kNineDotCellWidth;
inline constexpr std::uint8_t kFirstJoiningGlyph = 0xC0;
inline constexpr std::uint8_t kLastJoiningGlyph = 0xDF;
inline constexpr int kBytesPerPixel = 4;  // red, green, blue, alpha

// One pixel of the frame, as the canvas holds it.
struct Pixel {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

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

  // Cells kGlyphWidth or kNineDotCellWidth wide; every cell is drawn again
  // (the rectangle returned is the whole frame, once it has been painted).
  Rect setCellWidth(int cellWidth);
  int cellWidth() const { return cellWidth_; }
  int width() const { return console::kColumns * cellWidth_; }

  // Without colour: each cell in its look (console::monoLookOf()) in
  // grays, a reversed one in black on its intensity's gray; every cell is
  // drawn again, as for the cell width.
  Rect setMono(bool mono);
  bool mono() const { return mono_; }

  // The colour the glyph of the cell at `row`, `col` of the last paint is
  // drawn in.
  const console::Rgb& glyphColour(int row, int col) const;

  // Whether any cell of the last paint blinks.
  bool anyBlinking() const { return blinkingCells_ > 0; }

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  const console::Screen& shown() const { return shown_; }
  Pixel pixel(int x, int y) const;

 private:
  void drawCell(int row, int col, console::Cell cell);
  Rect cellRect(int row, int col) const;
  Rect repaintAll();
  std::size_t offsetOf(int x, int y) const;

  std::vector<std::uint8_t> pixels_;
  console::Screen shown_{};
  bool painted_ = false;
  bool blinkShown_ = true;
  int blinkingCells_ = 0;
  int cellWidth_ = kGlyphWidth;
  bool mono_ = false;
};

}  // namespace hosts::web
