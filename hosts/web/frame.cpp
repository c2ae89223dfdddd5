#include "hosts/web/frame.hpp"

#include <algorithm>
#include <cstddef>

#include "console/colour.hpp"
#include "console/terminal_style.hpp"

namespace hosts::web {

namespace {

constexpr std::uint8_t kOpaque = 0xFF;
constexpr std::uint8_t kLeftmostPixel = 0x80;

// The smallest rectangle that holds both.
Rect unite(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// The colours a cell is drawn in, and whether its glyph is shown at all.
struct CellColours {
  const console::Rgb* glyph;
  const console::Rgb* background;
  bool glyphShown;
};

const console::Rgb& cgaColour(int index) {
  return console::kCgaPalette[static_cast<std::size_t>(index)];
}

CellColours coloursOf(console::Cell cell, bool mono) {
  if (!mono) return {&cgaColour(cell.foreground()), &cgaColour(cell.background()), true};
  const console::MonoLook look = console::monoLookOf(cell.attr);
  const int gray = look.intensity == console::MonoLook::Intensity::Bold ? console::colour::kWhite
                   : look.intensity == console::MonoLook::Intensity::Dim
                       ? console::colour::kDarkGray
                       : console::colour::kLightGray;
  const console::Rgb& black = cgaColour(console::colour::kBlack);
  if (look.reverse) return {&black, &cgaColour(gray), !look.blank};
  return {&cgaColour(gray), &black, !look.blank};
}

}  // namespace

Frame::Frame()
    : pixels_(static_cast<std::size_t>(kNineDotFrameWidth) * kFrameHeight * kBytesPerPixel,
              kOpaque) {}

std::size_t Frame::offsetOf(int x, int y) const {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) +
          static_cast<std::size_t>(x)) *
         kBytesPerPixel;
}

Rect Frame::cellRect(int row, int col) const {
  return {(col - 1) * cellWidth_, (row - 1) * kGlyphHeight, cellWidth_, kGlyphHeight};
}

void Frame::drawCell(int row, int col, console::Cell cell) {
  const CellColours colours = coloursOf(cell, mono_);
  const console::Rgb& fg = *colours.glyph;
  const console::Rgb& bg = *colours.background;
  const bool glyphShown = colours.glyphShown && (blinkShown_ || !cell.blinks());
  const GlyphRows& glyph = kVgaFont[cell.ch];
  const int left = (col - 1) * cellWidth_;
  const int top = (row - 1) * kGlyphHeight;
  const bool joins = cell.ch >= kFirstJoiningGlyph && cell.ch <= kLastJoiningGlyph;
  for (int y = 0; y < kGlyphHeight; ++y) {
    std::uint8_t* out = &pixels_[offsetOf(left, top + y)];
    const std::uint8_t rowBits = glyph[static_cast<std::size_t>(y)];
    for (int x = 0; x < cellWidth_; ++x, out += kBytesPerPixel) {
      // The ninth dot, where there is one, repeats the eighth or is blank.
      const std::uint8_t bit = x < kGlyphWidth
                                   ? (kLeftmostPixel >> x)
                                   : (joins ? (kLeftmostPixel >> (kGlyphWidth - 1)) : 0);
      const bool set = glyphShown && (rowBits & bit);
      const console::Rgb& colour = set ? fg : bg;
      out[0] = static_cast<std::uint8_t>(colour.red);
      out[1] = static_cast<std::uint8_t>(colour.green);
      out[2] = static_cast<std::uint8_t>(colour.blue);
    }
  }
}

Rect Frame::paint(const console::Screen& screen) {
  Rect dirty;
  int blinking = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell cell = screen.at(row, col);
      if (cell.blinks()) ++blinking;
      if (painted_ && cell == shown_.at(row, col)) continue;
      drawCell(row, col, cell);
      dirty = unite(dirty, cellRect(row, col));
    }
  }
  shown_ = screen;
  painted_ = true;
  blinkingCells_ = blinking;
  return dirty;
}

Rect Frame::setBlinkShown(bool shown) {
  if (shown == blinkShown_) return {};
  blinkShown_ = shown;
  Rect dirty;
  if (!painted_) return dirty;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell cell = shown_.at(row, col);
      if (!cell.blinks()) continue;
      drawCell(row, col, cell);
      dirty = unite(dirty, cellRect(row, col));
    }
  }
  return dirty;
}

Rect Frame::setCellWidth(int cellWidth) {
  cellWidth_ = cellWidth == kNineDotCellWidth ? kNineDotCellWidth : kGlyphWidth;
  return repaintAll();
}

Rect Frame::setMono(bool mono) {
  mono_ = mono;
  return repaintAll();
}

const console::Rgb& Frame::glyphColour(int row, int col) const {
  return *coloursOf(shown_.at(row, col), mono_).glyph;
}

Rect Frame::repaintAll() {
  if (!painted_) return {};
  const console::Screen screen = shown_;
  painted_ = false;
  return paint(screen);
}

Pixel Frame::pixel(int x, int y) const {
  const std::uint8_t* p = &pixels_[offsetOf(x, y)];
  return {p[0], p[1], p[2]};
}

}  // namespace hosts::web
