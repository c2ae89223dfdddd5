#include "hosts/posix/terminal_style.hpp"

#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <string_view>
// term.h defines a macro for every capability name; it comes last, and
// this file uses none of those names.
#include <term.h>

namespace hosts::posix {
namespace {

// setupterm's report of an entry found and loaded.
constexpr int kEntryFound = 1;
constexpr char kBceName[] = "bce";

}  // namespace

bool backgroundColourErase(int output) {
  int found = 0;
  // With a place for its report, setupterm neither prints nor exits when
  // $TERM is unset or has no entry.
  setupterm(nullptr, output, &found);
  if (found != kEntryFound) return false;
  char name[sizeof kBceName];
  std::copy(std::begin(kBceName), std::end(kBceName), name);  // tigetflag takes a char*
  const bool bce = tigetflag(name) > 0;
  del_curterm(cur_term);
  return bce;
}

console::TerminalStyle terminalStyle(std::optional<console::Palette> forced,
                                     console::Charset charset, int output) {
  const char* colorTerm = getenv("COLORTERM");
  console::TerminalStyle style;
  style.backgroundColourErase = backgroundColourErase(output);
  style.palette = console::choosePalette(
      forced, colorTerm != nullptr ? std::optional<std::string_view>(colorTerm) : std::nullopt);
  style.charset = charset;
  // The session turns output processing off, and a file takes the bytes
  // as they are.
  style.lineFeedKeepsColumn = true;
  return style;
}

}  // namespace hosts::posix
