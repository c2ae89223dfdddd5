#include "hosts/web/frame.hpp"

#include <algorithm>
#include <cstddef>

namespace hosts::web {

namespace {

constexpr std::uint8_t kForegroundBits = 0x0F;
constexpr std::uint8_t kBackgroundBits = 0x07;
constexpr int kBackgroundShift = 4;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kOpaque = 0xFF;
constexpr std::uint8_t kLeftmostPixel = 0x80;

std::size_t offsetOf(int x, int y) {
  return (static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x)) * kBytesPerPixel;
}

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

Rect cellRect(int row, int col) {
  return {(col - 1) * kGlyphWidth, (row - 1) * kGlyphHeight, kGlyphWidth, kGlyphHeight};
}

}  // namespace

Rgb foregroundOf(std::uint8_t attr) {
  return kCgaPalette[attr & kForegroundBits];
}

Rgb backgroundOf(std::uint8_t attr) {
  return kCgaPalette[(attr >> kBackgroundShift) & kBackgroundBits];
}

bool blinks(std::uint8_t attr) {
  return (attr & kBlinkBit) != 0;
}

Frame::Frame()
    : pixels_(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * kBytesPerPixel, kOpaque) {}

void Frame::drawCell(int row, int col, console::Cell cell) {
  const Rgb fg = foregroundOf(cell.attr);
  const Rgb bg = backgroundOf(cell.attr);
  const bool glyphShown = blinkShown_ || !blinks(cell.attr);
  const GlyphRows& glyph = kVgaFont[cell.ch];
  const int left = (col - 1) * kGlyphWidth;
  const int top = (row - 1) * kGlyphHeight;
  for (int y = 0; y < kGlyphHeight; ++y) {
    std::uint8_t* out = &pixels_[offsetOf(left, top + y)];
    for (int x = 0; x < kGlyphWidth; ++x, out += kBytesPerPixel) {
      const bool set = glyphShown && (glyph[static_cast<std::size_t>(y)] & (kLeftmostPixel >> x));
      const Rgb& colour = set ? fg : bg;
      out[0] = colour.red;
      out[1] = colour.green;
      out[2] = colour.blue;
    }
  }
}

Rect Frame::paint(const console::Screen& screen) {
  Rect dirty;
  int blinking = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell cell = screen.at(row, col);
      if (blinks(cell.attr)) ++blinking;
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
      if (!blinks(cell.attr)) continue;
      drawCell(row, col, cell);
      dirty = unite(dirty, cellRect(row, col));
    }
  }
  return dirty;
}

Rgb Frame::pixel(int x, int y) const {
  const std::uint8_t* p = &pixels_[offsetOf(x, y)];
  return {p[0], p[1], p[2]};
}

}  // namespace hosts::web
