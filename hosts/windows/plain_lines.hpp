// Plain mode on the process's standard input and output on Windows: lines
// read as the console's own line editing hands them over (its modes are
// left as they are), or from a file or a pipe; Ctrl+C.
#pragma once

#include <optional>

#include "plain/charset.hpp"

namespace hosts::windows {

// Runs plain mode and returns the exit status. Text goes out and comes in
// in `charset`; when it is not given, CP437 on a console and UTF-8 on a
// file or a pipe. A console's code pages are those of the character set
// meanwhile.
int runPlainMode(std::optional<plain::Charset> charset);

}  // namespace hosts::windows
