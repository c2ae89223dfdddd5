// What the POSIX host finds out about its terminal before the first frame:
// whether it erases in the pen's colours, from the terminfo entry of
// $TERM, and whether it shows direct colour, from $COLORTERM.
#pragma once

#include <optional>

#include "console/terminal_style.hpp"

namespace hosts::posix {

// The style the program draws in on the terminal named by $TERM, writing to
// `output`: bce as its terminfo entry says (none without an entry), the
// palette `forced` or chosen from $NO_COLOR, the entry's colours and
// $COLORTERM, the character set `charset`.
console::TerminalStyle terminalStyle(std::optional<console::Palette> forced,
                                     console::Charset charset, int output);

// What the terminfo entry of $TERM says: whether there is one, whether it
// erases in the pen's colours (bce), and how many colours it shows.
struct TerminfoFacts {
  bool found = false;
  bool backgroundColourErase = false;
  int colours = 0;
};
TerminfoFacts terminfoFacts(int output);

// Whether the terminfo entry of $TERM has the bce flag; false without $TERM
// or without an entry.
bool backgroundColourErase(int output);

}  // namespace hosts::posix
