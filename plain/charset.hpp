// The character sets plain mode speaks: the program's texts are CP437, the
// lines it writes and reads are in the character set of the user's locale
// (console::Charset: UTF-8, CP437, or ASCII in a locale of neither).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/terminal_style.hpp"

namespace plain {

using console::Charset;

// The name a message gives the character set.
std::string_view charsetName(Charset charset);

// CP437 text in `charset`. A glyph the character set cannot show, and a code
// a terminal would take for a control, is written as a question mark, as
// the full screen writes it; NUL is a blank.
std::string encode(std::string_view cp437, Charset charset);

// Why a line cannot be an answer.
enum class LineFault {
  TooLong,     // more than the 255 characters of line input
  NotInCp437,  // a character CP437 lacks, a control character among them
  Unreadable,  // bytes that are not text in the character set
};

struct Decoded {
  std::string cp437;
  std::optional<LineFault> fault;
};

// A line read in `charset` as CP437 text, or the fault that refuses it.
Decoded decode(std::string_view bytes, Charset charset);

}  // namespace plain
