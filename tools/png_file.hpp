// Writes an RGB picture as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace screenshots {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row from the top

  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Throws std::runtime_error when the file cannot be written.
void writePng(const std::string& path, const Picture& picture);

}  // namespace screenshots
