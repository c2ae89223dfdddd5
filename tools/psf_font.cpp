/*
 * Loads a console font into one form, whichever PSF version it has. The whole file is read through
 * zlib, its header is turned into glyph sizes and offsets, the bitmaps are copied out, and the
 * Unicode table after them is walked to map characters to glyph numbers. A lookup then goes in two
 * steps: glyphFor gives the number, and pixel uses it to find a bit in the bitmaps.
 */
#include "tools/psf_font.hpp"

#include <zlib.h>

#include <cstddef>
#include <stdexcept>

namespace screenshots {
namespace {

// PSF version 1: two magic bytes, a mode byte and the glyph height; glyphs
// are 8 pixels wide. Its Unicode table holds, per glyph, 16-bit code points
// ended by 0xFFFF; 0xFFFE starts sequences, which we skip.
constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::size_t kPsf1HeaderBytes = 4;
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

// PSF version 2: four magic bytes and seven 32-bit little-endian words. Its
// Unicode table holds, per glyph, UTF-8 characters ended by 0xFF; 0xFE
// starts sequences.
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf2HeaderWords = 8;  // the magic counts as one
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

constexpr std::size_t kReadChunk = 1 << 16;

std::vector<std::uint8_t> readAll(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (file == nullptr) throw std::runtime_error("cannot open font " + path);
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const std::size_t old = bytes.size();
    // Make room for a full chunk, then cut back to the bytes that arrived; at the end of the data
    // n is 0 and the vector has its exact size.
    bytes.resize(old + kReadChunk);
    const int n = gzread(file, bytes.data() + old, static_cast<unsigned>(kReadChunk));
    if (n < 0) {
      gzclose(file);
      throw std::runtime_error("cannot read font " + path);
    }
    bytes.resize(old + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  gzclose(file);
  return bytes;
}

// Reads a little-endian word, so 10 00 00 00 in hex gives 16. The caller must make sure that four
// bytes exist from `at`.
std::uint32_t word32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// One UTF-8 character from `at`, which moves past it.
char32_t utf8At(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  const std::uint8_t lead = bytes[at++];
  int extra = 0;
  char32_t c = lead;
  if (lead >= 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else if (lead >= 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  }
  // Each further byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9. A
  // character cut off by the end of the file yields the bits read so far.
  for (; extra > 0 && at < bytes.size(); --extra) c = c << 6 | (bytes[at++] & 0x3F);
  return c;
}

}  // namespace

PsfFont PsfFont::load(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readAll(path);
  PsfFont font;
  std::size_t glyphCount = 0;
  std::size_t glyphsAt = 0;
  std::size_t tableAt = 0;
  bool version2 = false;

  if (bytes.size() >= kPsf1HeaderBytes && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
    const std::uint8_t mode = bytes[2];
    // Either flag is enough, as both mean that a table follows the glyphs.
    if (!(mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences))) {
      throw std::runtime_error(path + " has no Unicode table");
    }
    font.width_ = 8;
    font.height_ = bytes[3];
    font.rowBytes_ = 1;
    // Rows are one byte wide here, so a glyph has as many bytes as lines.
    font.glyphBytes_ = font.height_;
    glyphCount = (mode & kPsf1Mode512) ? 512 : 256;
    glyphsAt = kPsf1HeaderBytes;
  } else if (bytes.size() >= kPsf2HeaderWords * 4 && bytes[0] == kPsf2Magic[0] &&
             bytes[1] == kPsf2Magic[1] && bytes[2] == kPsf2Magic[2] && bytes[3] == kPsf2Magic[3]) {
    version2 = true;
    // The glyphs start where the header says, which may be beyond the 32 bytes checked above.
    glyphsAt = word32(bytes, 8);
    if (!(word32(bytes, 12) & kPsf2HasTable)) {
      throw std::runtime_error(path + " has no Unicode table");
    }
    glyphCount = word32(bytes, 16);
    font.glyphBytes_ = static_cast<int>(word32(bytes, 20));
    font.height_ = static_cast<int>(word32(bytes, 24));
    font.width_ = static_cast<int>(word32(bytes, 28));
    // Rows fill whole bytes: a width of 8 takes 1 byte, a width of 12 takes 2.
    font.rowBytes_ = (font.width_ + 7) / 8;
  } else {
    throw std::runtime_error(path + " is no PSF font");
  }
  // A glyph may have spare bytes after its rows but not fewer than they need, or pixel would read
  // into the next glyph.
  if (font.height_ <= 0 || font.width_ <= 0 || font.glyphBytes_ < font.rowBytes_ * font.height_) {
    throw std::runtime_error(path + " has a broken header");
  }
  tableAt = glyphsAt + glyphCount * static_cast<std::size_t>(font.glyphBytes_);
  if (bytes.size() < tableAt) throw std::runtime_error(path + " is cut short");
  font.bitmaps_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(glyphsAt),
                       bytes.begin() + static_cast<std::ptrdiff_t>(tableAt));

  // The Unicode table: the characters each glyph shows, in glyph order. The
  // first glyph named for a character wins.
  std::size_t at = tableAt;
  for (std::size_t glyph = 0; glyph < glyphCount && at < bytes.size(); ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (version2) {
        if (at >= bytes.size()) break;
        // Neither marker byte can occur in UTF-8, so both are tested before decoding.
        const std::uint8_t b = bytes[at];
        if (b == kPsf2Separator) {
          ++at;
          break;
        }
        if (b == kPsf2StartSequence) {
          // From here to the separator, characters are still decoded to keep `at` in step, but not
          // stored: they show this glyph only in combination.
          inSequence = true;
          ++at;
          continue;
        }
        const char32_t c = utf8At(bytes, at);
        if (!inSequence) font.glyphs_.emplace(c, static_cast<int>(glyph));
      } else {
        if (at + 1 >= bytes.size()) {
          // A lone last byte is no code point; moving to the end also stops the outer loop.
          at = bytes.size();
          break;
        }
        const auto c = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        if (c == kPsf1Separator) break;
        if (c == kPsf1StartSequence) {
          inSequence = true;
          continue;
        }
        if (!inSequence) font.glyphs_.emplace(c, static_cast<int>(glyph));
      }
    }
  }
  if (font.glyphs_.empty()) throw std::runtime_error(path + " has an empty Unicode table");
  return font;
}

std::optional<int> PsfFont::glyphFor(char32_t c) const {
  const auto it = glyphs_.find(c);
  if (it == glyphs_.end()) return std::nullopt;
  return it->second;
}

bool PsfFont::pixel(int glyph, int x, int y) const {
  // With 2-byte rows, pixel (9, 3) is in byte 3 * 2 + 1 = 7 of its glyph, at bit 7 - 1 = 6, since
  // the leftmost pixel is the highest bit. Nothing is range-checked: pass a number from this
  // font's glyphFor, and x and y inside the cell.
  const std::size_t row = static_cast<std::size_t>(glyph) * static_cast<std::size_t>(glyphBytes_) +
                          static_cast<std::size_t>(y * rowBytes_);
  return (bitmaps_[row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

}  // namespace screenshots
