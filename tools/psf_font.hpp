// A Linux console font (PSF version 1 or 2, gzip-compressed or not) with its
// Unicode table: one bitmap per glyph, looked up by the character it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace screenshots {

class PsfFont {
 public:
  // Throws std::runtime_error when the file cannot be read or is no PSF font
  // with a Unicode table.
  static PsfFont load(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }

  // The glyph that shows `c`, if the font has one.
  std::optional<int> glyphFor(char32_t c) const;

  // Whether pixel (x, y) of glyph `glyph` is set; x from the left, y from the top.
  bool pixel(int glyph, int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int rowBytes_ = 0;
  int glyphBytes_ = 0;
  std::vector<std::uint8_t> bitmaps_;
  std::unordered_map<char32_t, int> glyphs_;
};

}  // namespace screenshots
