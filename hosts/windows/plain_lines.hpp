// Plain mode on the process's standard input and output on Windows: lines
// read as the console's own line editing hands them over (its modes are
// left as they are), or from a file or a pipe; Ctrl+C. Lines go out with
// CR LF line ends, as Windows programs write them to a file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "forms/application_store.hpp"
#include "plain/charset.hpp"

namespace hosts::windows {

// Reads what the console's line editing hands over, with ReadConsoleW: the
// characters as typed, whatever the console's input code page (ReadFile
// gives NUL for every character beyond ASCII under code page 65001 on
// Windows 10 and earlier). Appends them to `bytes` in `charset` and says
// whether anything came; a line that begins with Ctrl+Z is the end of the
// input, as ReadFile takes it.
bool readConsoleText(HANDLE input, plain::Charset charset, std::string& bytes);

// Console text (UTF-16) as bytes in `charset`; a character the set lacks is
// a question mark.
std::string consoleTextIn(std::wstring_view text, plain::Charset charset);

// The bytes with every LF made CR LF.
std::string withCrLf(std::string_view bytes);

// Runs plain mode and returns the exit status. Text goes out and comes in
// in `charset`; when it is not given, CP437 on a console and UTF-8 on a
// file or a pipe. A console's code pages are those of the character set
// meanwhile. The forms are saved to `store`.
int runPlainMode(std::optional<plain::Charset> charset, forms::ApplicationStore& store);

}  // namespace hosts::windows
