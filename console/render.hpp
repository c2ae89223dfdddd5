// Turns the console's screen into the bytes that make a terminal show it.
// Pure: no file descriptors; what it knows of the terminal between frames
// is handed in and out as a TerminalState.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.hpp"
#include "console/terminal_style.hpp"

namespace console {

// The PC's colour order is BGR, ANSI's is RGB.
constexpr std::array<int, 8> kPcToAnsi{0, 4, 2, 6,
                                       1, 5, 3, 7};  // black blue green cyan red magenta brown gray

// The escape sequences that the renderer and the host both write.
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";

// Unchanged cells between two changes of a row that a frame writes over
// again (when they are in the pen already) rather than move past: up to this
// many, the two changes go out in one stretch.
inline constexpr int kMaxRewrittenGap = 8;

// What a CP437 terminal is sent for the codes it would take for controls
// (0x01-0x1F, 0x7F, and 0x9B, the Linux console's one-byte ESC [), whose
// PC glyphs (the smiley, the arrows, the cent sign) it cannot be asked to
// show; NUL, a blank, goes as a space.
inline constexpr char kControlCodeStandIn = '?';

// The full SGR state of a PC attribute: ESC [ 0 ; fg ; bg (; 5) m with
// the ANSI colours, ESC [ 0 ; 38;2;r;g;b ; 48;2;r;g;b (; 5) m with the CGA
// ones.
std::string sgrOf(std::uint8_t attr, Palette palette = Palette::Ansi);

// Without colour, the attribute that stands for the look of `attr`
// (monoLookOf()): light gray on black normal, white bold, dark gray dim,
// on light gray reversed; and the screen with each cell so, a blank where
// the text is invisible. The renderer draws these in SGR 1, 2, 7 and 5.
std::uint8_t monoAttribute(std::uint8_t attr);
Screen monoScreen(const Screen& screen);

// The bytes that show the glyph of CP437 `code` in `charset`: a code
// beyond ASCII in ASCII, and a code a CP437 terminal would take for a
// control, is written as kControlCodeStandIn; NUL as a blank.
void appendGlyph(std::string& out, std::uint8_t code, Charset charset);

// Whether `row` holds the same cells on both screens.
bool sameRow(const Screen& a, const Screen& b, int row);

// What the terminal holds beyond its cells, as far as the renderer knows:
// where its cursor stands and which attribute its pen carries. Both are
// unknown at first and after anything but render() wrote to the terminal.
struct TerminalState {
  struct Position {
    int row = 1;
    int col = 1;
    friend bool operator==(const Position&, const Position&) = default;
  };
  std::optional<Position> cursor;
  std::optional<std::uint8_t> pen;
  // Blanks drawn in a pen of another foreground than their cell's: they
  // look right, but a cursor shown on one may take that foreground, so such
  // a cell is drawn again in its own colours before the cursor shows there.
  std::bitset<kCellCount> looseBlanks{};
};

// Where the terminal shows the console's cursor: on the screen, also while
// it waits past the end of a row.
TerminalState::Position positionOf(const Cursor& cursor);

// The bytes that turn a terminal showing `shown` into one showing `wanted`:
// the cells that differ, then the cursor's visibility and, when it is shown,
// its position. A hidden cursor stays where the drawing ended, and the next
// frame moves on from there. With `shown` null the terminal's content is
// unknown and everything is painted. Starts from what `terminal` knows and
// leaves in it what the terminal holds after the bytes. Expects autowrap
// off (the cursor stays on column 80 after writing it). Equal screens give
// "" once a shown cursor stands where it is wanted. Colours and glyphs go
// out as `style` says; runs of blanks are erased rather than written only
// where its terminal erases in the pen's background.
std::string render(const Screen* shown, const Screen& wanted, TerminalState& terminal,
                   const TerminalStyle& style = {});

// The bytes that paint `wanted` on a terminal whose content is unknown:
// where its terminal erases in the pen's colours and the screen fills it, a
// clear of the whole terminal in the commonest blank of `wanted` and then
// what differs from that; elsewhere as render() without a shown screen.
std::string renderCleared(const Screen& wanted, TerminalState& terminal,
                          const TerminalStyle& style = {});

}  // namespace console
