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
constexpr char kColoursName[] = "colors";

}  // namespace

TerminfoFacts terminfoFacts(int output) {
  int found = 0;
  // With a place for its report, setupterm neither prints nor exits when
  // $TERM is unset or has no entry.
  setupterm(nullptr, output, &found);
  if (found != kEntryFound) return {};
  char bce[sizeof kBceName];
  std::copy(std::begin(kBceName), std::end(kBceName), bce);  // tigetflag takes a char*
  char colours[sizeof kColoursName];
  std::copy(std::begin(kColoursName), std::end(kColoursName), colours);
  TerminfoFacts facts;
  facts.found = true;
  facts.backgroundColourErase = tigetflag(bce) > 0;
  // -1: the entry has no colours at all.
  facts.colours = std::max(tigetnum(colours), 0);
  del_curterm(cur_term);
  return facts;
}

bool backgroundColourErase(int output) {
  return terminfoFacts(output).backgroundColourErase;
}

namespace {

std::optional<std::string_view> environment(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
}

}  // namespace

console::TerminalStyle terminalStyle(std::optional<console::Palette> forced,
                                     console::Charset charset, int output) {
  const TerminfoFacts facts = terminfoFacts(output);
  console::TerminalStyle style;
  style.backgroundColourErase = facts.backgroundColourErase;
  style.palette =
      console::choosePalette(forced, environment("COLORTERM"), environment("NO_COLOR"),
                             facts.found ? std::optional<int>(facts.colours) : std::nullopt);
  style.charset = charset;
  // The session turns output processing off, and a file takes the bytes
  // as they are.
  style.lineFeedKeepsColumn = true;
  return style;
}

}  // namespace hosts::posix
