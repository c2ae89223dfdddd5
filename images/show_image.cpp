#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/host.hpp"
#include "console/screen.hpp"
#include "images/image.hpp"

namespace images {

namespace {

// 80 x 25 text on a colour adapter with the colour burst off; mode 3 is the
// same with it on, mode 7 the monochrome adapter's text mode.
constexpr int kVideoModeColourTextNoBurst = 2;
constexpr std::string_view kUnsupportedVideoMode = "Unsupported Video Mode\r\n";

constexpr std::size_t kCellBytes = 2;
constexpr std::size_t kRowBytes = console::kColumns * kCellBytes;
constexpr std::size_t kBufferBytes = console::kRows * kRowBytes;

bool isTextModeWeDraw(int mode) {
  return mode == kVideoModeColourTextNoBurst || mode == console::kVideoModeColourText ||
         mode == console::kVideoModeMonoText;
}

std::uint16_t headerWord(const std::uint8_t* image, int index) {
  const std::uint8_t* word = image - kHeaderBytes + index * 2;
  return static_cast<std::uint16_t>(word[0] | word[1] << 8);
}

}  // namespace

// The monochrome and the colour text buffer are the same buffer on our
// console, and attributes are stored untranslated on both, so the three
// accepted modes draw alike.
//
// An image that does not fit from `offset` is clipped: a row never runs on
// into the next screen row, and rows past the bottom are left out.
void showImage(console::Console& console, const std::uint8_t* image, std::uint16_t offset) {
  if (!isTextModeWeDraw(console.videoMode())) {
    console.writeStandardOutput(kUnsupportedVideoMode);
    return;
  }
  const std::size_t width = headerWord(image, 0);
  const std::size_t height = headerWord(image, 1);
  const std::size_t length = headerWord(image, 2);
  if (length == 0) return;

  const std::uint8_t* cell = image;
  for (std::size_t row = 0; row < height; ++row, cell += width * kCellBytes) {
    const std::size_t rowStart = offset + row * kRowBytes;
    if (rowStart >= kBufferBytes) break;
    const std::size_t rowEnd = (rowStart / kRowBytes + 1) * kRowBytes;
    const std::size_t bytes = std::min(width * kCellBytes, rowEnd - rowStart);
    for (std::size_t i = 0; i < bytes; ++i) console.storeTextBuffer(rowStart + i, cell[i]);
  }
}

}  // namespace images
