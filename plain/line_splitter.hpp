// The lines of plain mode's input, cut out of the bytes as they are read:
// a line ends at LF (a CR before it is dropped, as written on a system that
// ends lines with CR LF), a last line without its line end is still a line,
// and a line longer than is kept is cut, the rest dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plain/plain_mode.hpp"

namespace plain {

// A line is kept up to this many bytes, enough for 255 characters of any
// glyph in UTF-8 and more.
inline constexpr std::size_t kMaxLineBytes = 4096;

class LineSplitter {
 public:
  // Bytes as they were read.
  void append(std::string_view bytes);
  // No byte will come again.
  void finish() { ended_ = true; }

  // The next line, once it is complete; after finish(), the last line and
  // then InputStatus::End. Nothing while a line is still coming.
  std::optional<InputLine> take();

 private:
  std::string pending_;
  std::size_t scanned_ = 0;  // bytes of pending_ known to hold no LF
  bool cut_ = false;         // the line in pending_ has lost its rest
  bool ended_ = false;
};

}  // namespace plain
