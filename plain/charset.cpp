#include "plain/charset.hpp"

#include <array>
#include <cstdint>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/render.hpp"

namespace plain {

namespace {

constexpr std::array<std::string_view, 3> kCharsetNames{"UTF-8", "CP437", "ASCII"};

constexpr char kUnshown = '?';
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstHighByte = 0x80;

bool isControl(std::uint8_t byte) {
  return byte < kFirstPrintable || byte == kDelete;
}

// The lead bytes of UTF-8 sequences of two, three and four bytes: the bits
// that mark them, the bits of the value they carry, and the least value
// such a sequence may spell (anything less is overlong).
struct LeadByte {
  std::uint8_t mark;
  std::uint8_t markBits;
  int continuations;
  char32_t least;
};
constexpr std::array<LeadByte, 3> kLeadBytes{{
    {0xC0, 0xE0, 1, 0x80},
    {0xE0, 0xF0, 2, 0x800},
    {0xF0, 0xF8, 3, 0x10000},
}};
constexpr std::uint8_t kContinuationMark = 0x80;
constexpr std::uint8_t kContinuationBits = 0xC0;
constexpr char32_t kLastScalar = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;

// The next scalar value of UTF-8 text at `at`, which moves past it; nothing
// for a malformed, overlong or surrogate sequence.
std::optional<char32_t> nextScalar(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at++]);
  if (lead < kFirstHighByte) return lead;
  for (const LeadByte& form : kLeadBytes) {
    if ((lead & form.markBits) != form.mark) continue;
    char32_t value = lead & static_cast<std::uint8_t>(~form.markBits);
    for (int i = 0; i < form.continuations; ++i, ++at) {
      if (at >= text.size()) return std::nullopt;
      const auto next = static_cast<std::uint8_t>(text[at]);
      if ((next & kContinuationBits) != kContinuationMark) return std::nullopt;
      value = (value << 6) | (next & static_cast<std::uint8_t>(~kContinuationBits));
    }
    if (value < form.least || value > kLastScalar ||
        (value >= kFirstSurrogate && value <= kLastSurrogate)) {
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::string_view charsetName(Charset charset) {
  return kCharsetNames[static_cast<std::size_t>(charset)];
}

std::string encode(std::string_view cp437, Charset charset) {
  std::string out;
  for (char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    if (charset == Charset::Utf8) {
      console::appendGlyph(out, code, console::Charset::Utf8);
    } else if (charset == Charset::Ascii && code >= kFirstHighByte) {
      out += kUnshown;
    } else {
      // As the full screen shows it on a CP437 terminal.
      console::appendGlyph(out, code, console::Charset::Cp437);
    }
  }
  return out;
}

Decoded decode(std::string_view bytes, Charset charset) {
  Decoded line;
  for (std::size_t at = 0; at < bytes.size();) {
    std::optional<std::uint8_t> code;
    if (charset == Charset::Utf8) {
      const std::optional<char32_t> scalar = nextScalar(bytes, at);
      if (!scalar) return {{}, LineFault::Unreadable};
      // Unicode's control characters have no glyph in CP437, and the glyphs
      // whose codes are control codes (♪ 0x0D, ◙ 0x0A, ⌂ 0x7F ...) are
      // refused as the full screen refuses them: taken as their codes they
      // would break the file's lines or put controls in its name.
      code = console::cp437::codeOf(*scalar);
      if (code && isControl(*code)) code.reset();
    } else {
      const auto byte = static_cast<std::uint8_t>(bytes[at++]);
      if (charset == Charset::Ascii && byte >= kFirstHighByte) {
        return {{}, LineFault::Unreadable};
      }
      if (!isControl(byte)) code = byte;
    }
    if (!code) return {{}, LineFault::NotInCp437};
    line.cp437 += static_cast<char>(*code);
  }
  if (line.cp437.size() > console::kLineInputLimit) return {{}, LineFault::TooLong};
  return line;
}

}  // namespace plain
