// What the renderer and the key decoder know of the host terminal beyond
// its cells: whether an erase takes the pen's background, which colours it
// is sent, and which character set its bytes are in. The host finds it out
// once, at the start; the pure parts are handed it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen.hpp"

namespace console {

// The 16 colours as the terminal's own palette shows them (SGR 30-37,
// 90-97, 40-47), or the PC's CGA colours exactly, in direct colour (SGR
// 38;2 and 48;2), or no colour at all: each attribute in the terminal's
// normal, bold, dim and reverse (monoLookOf() says which).
enum class Palette : std::uint8_t { Ansi, Cga, Mono };

// The bytes of glyphs and typed characters: UTF-8, the PC's own CP437
// codes one byte each, or ASCII alone (a locale of neither, in plain
// mode), where a glyph beyond ASCII is shown as a question mark and a byte
// beyond it is no character.
enum class Charset : std::uint8_t { Utf8, Cp437, Ascii };

struct TerminalStyle {
  // The terminal erases in the pen's background (terminfo's bce). Without
  // it an erase may leave the terminal's default background, so blanks in
  // a colour are written as spaces.
  bool backgroundColourErase = false;
  Palette palette = Palette::Ansi;
  Charset charset = Charset::Utf8;
  // The screen fills the terminal exactly, so an erase to the end of a row
  // (EL) or of the screen (ED) reaches no cell beyond it. Otherwise only
  // counted erases (ECH) are used, which end at the screen's edge.
  bool fillsTerminal = false;
  // A line feed moves the cursor down and nothing else: no output
  // processing turns it into a carriage return and line feed (a POSIX
  // terminal with OPOST off; a Windows console with
  // DISABLE_NEWLINE_AUTO_RETURN). Otherwise only CR LF goes down a row.
  bool lineFeedKeepsColumn = false;
  // The terminal's rows the screen is drawn on, from the first: the rows
  // beyond are neither drawn nor reached (a view of 24 rows).
  int rows = kRows;
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

// The palette a terminal is drawn in: `forced` when given, else the CGA
// colours where COLORTERM (`colorTerm`, absent when unset) tells of direct
// colour, else the ANSI ones.
Palette choosePalette(std::optional<Palette> forced, std::optional<std::string_view> colorTerm);

// The same, told also of NO_COLOR (`noColor`, absent when unset) and of how
// many colours the terminal's terminfo entry has (`colours`, absent without
// an entry): no colour where NO_COLOR is set and not empty or the entry has
// fewer than 8 colours, unless a palette is `forced`.
Palette choosePalette(std::optional<Palette> forced, std::optional<std::string_view> colorTerm,
                      std::optional<std::string_view> noColor, std::optional<int> colours);

// Whether a terminal named `term` (TERM, absent when unset) can be drawn
// on at all: not one that calls itself dumb, nor one that gives no name.
bool drawsFullScreen(std::optional<std::string_view> term);

// How a PC attribute looks without colour: the intensity of its glyph and
// whether it stands reversed (light). Invisible text (foreground and
// background the same) is a blank.
struct MonoLook {
  enum class Intensity : std::uint8_t { Normal, Bold, Dim };
  Intensity intensity = Intensity::Normal;
  bool reverse = false;
  bool blink = false;
  bool blank = false;  // the glyph is not shown
  friend bool operator==(const MonoLook&, const MonoLook&) = default;
};
MonoLook monoLookOf(std::uint8_t attr);

}  // namespace console
