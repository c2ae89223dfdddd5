#include "plain/charset.hpp"

#include <array>
#include <cstdint>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/render.hpp"
#include "console/utf8.hpp"

namespace plain {

namespace {

constexpr std::array<std::string_view, 3> kCharsetNames{"UTF-8", "CP437", "ASCII"};

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstHighByte = 0x80;

// A line's characters are Unicode scalar values; anything else is no text.
constexpr console::utf8::Strictness kLineStrictness = console::utf8::Strictness::Scalar;

bool isControl(std::uint8_t byte) {
  return byte < kFirstPrintable || byte == kDelete;
}

}  // namespace

std::string_view charsetName(Charset charset) {
  return kCharsetNames[static_cast<std::size_t>(charset)];
}

std::string encode(std::string_view cp437, Charset charset) {
  std::string out;
  // As the full screen shows it in that character set.
  for (char c : cp437) console::appendGlyph(out, static_cast<std::uint8_t>(c), charset);
  return out;
}

Decoded decode(std::string_view bytes, Charset charset) {
  Decoded line;
  for (std::size_t at = 0; at < bytes.size();) {
    std::optional<std::uint8_t> code;
    if (charset == Charset::Utf8) {
      const console::utf8::Decoded scalar = console::utf8::decode(bytes, at, kLineStrictness);
      if (!scalar.value) return {{}, LineFault::Unreadable};
      at += scalar.size;
      // Unicode's control characters have no glyph in CP437, and the glyphs
      // whose codes are control codes (♪ 0x0D, ◙ 0x0A, ⌂ 0x7F ...) are
      // refused as the full screen refuses them: taken as their codes they
      // would break the file's lines or put controls in its name.
      code = console::cp437::codeOf(*scalar.value);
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
