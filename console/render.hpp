// Turns the console's screen into the bytes that make a terminal show it.
// Pure: no file descriptors; what it knows of the terminal between frames
// is handed in and out as a TerminalState.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace console {

// The PC's colour order is BGR, ANSI's is RGB.
constexpr std::array<int, 8> kPcToAnsi{0, 4, 2, 6,
                                       1, 5, 3, 7};  // black blue green cyan red magenta brown gray

inline constexpr int kAttrBlink = 0x80;

// The escape sequences that the renderer and the host both write.
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";

// Unchanged cells between two changes of a row that a frame writes over
// again (when they are in the pen already) rather than move past: up to this
// many, the two changes go out in one stretch.
inline constexpr int kMaxRewrittenGap = 8;

// The full SGR state of a PC attribute: ESC [ 0 ; fg ; bg (; 5) m.
std::string sgrOf(std::uint8_t attr);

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
// "" once a shown cursor stands where it is wanted.
std::string render(const Screen* shown, const Screen& wanted, TerminalState& terminal);

// The same for a terminal whose cursor stands where `shown` put it and whose
// pen is unknown; the cursor ends where `wanted` has it, hidden or not.
std::string render(const Screen* shown, const Screen& wanted);

}  // namespace console
