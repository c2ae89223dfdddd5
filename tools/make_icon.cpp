// The program's icon for Windows, drawn from its own art: the "Z" of the
// logo in the menu's picture, its cells drawn with the VGA font in the CGA
// palette, set on black into a square and written at each icon size as a
// 32-bit image into one .ico file.
//
//   make_icon OUTPUT.ico
//
// The same picture and font always give the same bytes, so CI can check
// that the icon in the repository is the one this tool makes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "hosts/web/vga_font.hpp"
#include "images/image.hpp"

namespace {

using hosts::web::kGlyphHeight;
using hosts::web::kGlyphWidth;

// The cells the icon shows: the logo's "Z".
constexpr int kFirstColumn = 14;
constexpr int kLastColumn = 19;
constexpr int kFirstRow = 6;
constexpr int kLastRow = 10;
constexpr int kCellBytes = 2;
constexpr int kRowBytes = console::kColumns * kCellBytes;

// The sizes Windows asks an icon for, from the title bar's to Explorer's
// large icons; each is drawn from the picture, not from another size.
constexpr std::array<int, 5> kSizes{16, 24, 32, 48, 64};
// Each pixel of an icon is the mean of this many samples across and down.
constexpr int kSamples = 8;

constexpr std::uint8_t kOpaque = 0xFF;
constexpr int kBitsPerPixel = 32;
constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr std::uint16_t kIconType = 1;
constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
};

// A square picture, row by row from the top.
struct Square {
  int side = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * side + x)]; }
};

Rgb colourOf(int index) {
  const console::Rgb& c = console::kCgaPalette[static_cast<std::size_t>(index)];
  return {c.red, c.green, c.blue};
}

// The cells drawn at the font's size, centred on black in a square.
Square drawCells() {
  const std::uint8_t* cells = images::menuImage();
  const int width = (kLastColumn - kFirstColumn + 1) * kGlyphWidth;
  const int height = (kLastRow - kFirstRow + 1) * kGlyphHeight;
  Square square;
  square.side = std::max(width, height);
  square.pixels.assign(static_cast<std::size_t>(square.side * square.side), colourOf(0));
  const int left = (square.side - width) / 2;
  const int top = (square.side - height) / 2;
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    for (int col = kFirstColumn; col <= kLastColumn; ++col) {
      const std::uint8_t* cell = cells + (row - 1) * kRowBytes + (col - 1) * kCellBytes;
      const auto& glyph = hosts::web::kVgaFont[cell[0]];
      const Rgb foreground = colourOf(cell[1] & 0x0F);
      const Rgb background = colourOf((cell[1] >> 4) & 0x07);
      for (int y = 0; y < kGlyphHeight; ++y) {
        for (int x = 0; x < kGlyphWidth; ++x) {
          const bool set = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
          const int px = left + (col - kFirstColumn) * kGlyphWidth + x;
          const int py = top + (row - kFirstRow) * kGlyphHeight + y;
          square.pixels[static_cast<std::size_t>(py * square.side + px)] =
              set ? foreground : background;
        }
      }
    }
  }
  return square;
}

// The picture at `side` pixels: each pixel the mean of the samples it covers.
Square scaled(const Square& from, int side) {
  Square to;
  to.side = side;
  to.pixels.resize(static_cast<std::size_t>(side * side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      Rgb sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int fx = ((x * kSamples + sx) * 2 + 1) * from.side / (side * kSamples * 2);
          const int fy = ((y * kSamples + sy) * 2 + 1) * from.side / (side * kSamples * 2);
          const Rgb& p = from.at(fx, fy);
          sum.red += p.red;
          sum.green += p.green;
          sum.blue += p.blue;
        }
      }
      constexpr int kCount = kSamples * kSamples;
      to.pixels[static_cast<std::size_t>(y * side + x)] = {(sum.red + kCount / 2) / kCount,
                                                           (sum.green + kCount / 2) / kCount,
                                                           (sum.blue + kCount / 2) / kCount};
    }
  }
  return to;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// One icon image: a BITMAPINFOHEADER (of twice the height, for the colour
// and the mask), the BGRA pixels from the bottom row up, and an all-clear
// AND mask, its rows padded to 32 bits.
std::vector<std::uint8_t> iconImage(const Square& picture) {
  const int side = picture.side;
  const std::uint32_t maskRowBytes = static_cast<std::uint32_t>((side + 31) / 32 * 4);
  std::vector<std::uint8_t> out;
  put32(out, kBitmapHeaderSize);
  put32(out, static_cast<std::uint32_t>(side));
  put32(out, static_cast<std::uint32_t>(side * 2));
  put16(out, 1);  // planes
  put16(out, kBitsPerPixel);
  put32(out, 0);  // BI_RGB
  put32(out, static_cast<std::uint32_t>(side * side * 4) + maskRowBytes * side);
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and colour counts
  for (int y = side - 1; y >= 0; --y) {
    for (int x = 0; x < side; ++x) {
      const Rgb& p = picture.at(x, y);
      out.push_back(static_cast<std::uint8_t>(p.blue));
      out.push_back(static_cast<std::uint8_t>(p.green));
      out.push_back(static_cast<std::uint8_t>(p.red));
      out.push_back(kOpaque);
    }
  }
  out.insert(out.end(), static_cast<std::size_t>(maskRowBytes * side), 0);
  return out;
}

std::vector<std::uint8_t> iconFile(const Square& picture) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const int side : kSizes) images.push_back(iconImage(scaled(picture, side)));
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, kIconType);
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::size_t offset = kDirectoryBytes + kEntryBytes * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(kSizes[i]));
    out.push_back(static_cast<std::uint8_t>(kSizes[i]));
    out.push_back(0);  // no colour table
    out.push_back(0);
    put16(out, 1);  // planes
    put16(out, kBitsPerPixel);
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, static_cast<std::uint32_t>(offset));
    offset += images[i].size();
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
    return 2;
  }
  try {
    const std::vector<std::uint8_t> bytes = iconFile(drawCells());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
