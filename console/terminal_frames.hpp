// The bytes around the frames the host terminal is sent: starting and
// leaving a session, the synchronized-output wrapping, the notice for a
// terminal too small for the screen. Pure, like render().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/render.hpp"
#include "console/screen.hpp"

namespace console {

struct TerminalSize {
  int rows = kRows;
  int columns = kColumns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size taken when there is no terminal to ask.
inline constexpr TerminalSize kScreenSize{kRows, kColumns};

// Whether the whole 80x25 screen fits.
constexpr bool fits(TerminalSize size) {
  return size.rows >= kRows && size.columns >= kColumns;
}

// The part of the screen a terminal shows. All 25 rows where it has room;
// on a terminal of exactly 24 rows (and 80 columns or more, as most open)
// 24 of them: rows 2-25 of a screen whose last row shows something (the
// menu, whose row 1 is blank and whose row 25 holds the credits), rows 1-24
// of any other (text scrolls at row 24, and no other screen writes row 25).
// Smaller terminals show the notice instead. The grid and every rule of the
// program stay those of 80x25; only what is shown is cut.
struct ScreenView {
  int firstRow = 1;
  int rows = kRows;
  friend bool operator==(const ScreenView&, const ScreenView&) = default;
};
inline constexpr int kShortRows = kRows - 1;

// Whether a terminal of `size` shows the screen, whole or in part.
constexpr bool showsScreen(TerminalSize size) {
  return fits(size) || (size.rows == kShortRows && size.columns >= kColumns);
}

// The view of `screen` on a terminal of `size`; nothing where the terminal
// shows the notice.
std::optional<ScreenView> viewOf(TerminalSize size, const Screen& screen);

// `screen` as the terminal shows it in `view`: its rows moved up to the
// terminal's first, the rest blank, the cursor with them (kept on the
// view's rows).
Screen viewedScreen(const Screen& screen, ScreenView view);

// Synchronized output: a terminal that knows the mode shows the frame only
// once it is complete; one that does not ignores it.
inline constexpr std::string_view kBeginSynchronized = "\x1b[?2026h";
inline constexpr std::string_view kEndSynchronized = "\x1b[?2026l";

// `frame` wrapped in synchronized output.
std::string synchronized(std::string_view frame);

// Changed cells of one row, columns counted from 1, with no more than
// kMaxRewrittenGap unchanged cells between two of them.
struct ChangedRun {
  int row = 1;
  int firstColumn = 1;
  int lastColumn = 1;
  int length() const { return lastColumn - firstColumn + 1; }
  friend bool operator==(const ChangedRun&, const ChangedRun&) = default;
};

// The runs of changed cells between two screens, row by row, left to right.
// Changed cells of one row are one run when no more than kMaxRewrittenGap
// unchanged cells lie between them: the renderer crosses such gaps in the
// same stretch of output, and a console writes them over again for less
// than another call costs.
std::vector<ChangedRun> changedRunsOf(const Screen& shown, const Screen& wanted);

// How many runs changedRunsOf() finds.
int changedRuns(const Screen& shown, const Screen& wanted);

// Whether a frame is wrapped in synchronized output. A frame that repaints
// the screen (`shown` unknown) or changes more than one run of cells (a menu
// drawn, the highlight moved from one row to another, a line scrolled) is
// wrapped, so no terminal shows it half done. A frame of at most one run (a
// step of the title sweep, a typed character echoed) is written bare: it
// goes out in one write() and cannot tear, and the wrapping would double its
// size.
bool needsSynchronizedOutput(const Screen* shown, const Screen& wanted);

// What a session asks of the terminal beyond drawing: mouse reports (a
// click and the wheel, in the SGR form) and the window's title, the
// user's own saved first and given back at the end.
struct SessionModes {
  bool mouse = false;
  bool title = false;
};

// The window's title while the program runs.
inline constexpr std::string_view kWindowTitle = "ZEPHRiON App Generator";

// The start of a session: colours reset, autowrap off (the renderer writes
// column 80 without scrolling), cursor keys and keypad in their normal
// modes (the key decoder accepts the application forms all the same), and
// the `modes` asked for.
std::string sessionStart(SessionModes modes = {});

// A full repaint: everything blank in the terminal's own colours, then
// `screen` drawn at the top-left as `style` says. Whatever `terminal` knew
// is forgotten; it is left with what the terminal holds afterwards.
std::string fullRepaint(const Screen& screen, TerminalState& terminal,
                        const TerminalStyle& style = {});

// The frame that takes a terminal from `shown` to `wanted` in `style`: a
// full repaint when `shown` is unknown (null), else render(); wrapped in
// synchronized output where needsSynchronizedOutput() says so.
std::string frameBetween(const Screen* shown, const Screen& wanted, TerminalState& terminal,
                         const TerminalStyle& style = {});

// Where the shell takes over, in terminal coordinates counted from 1.
using TerminalPosition = TerminalState::Position;

// What becomes of the terminal from the cursor on when it is handed back.
enum class BelowCursor : bool {
  Kept,
  // Erased in the terminal's own colours, so that the shell's cursor and
  // output do not stand in the last screen's pen: for blank cells only.
  Erased,
};

// Whether every cell of `screen` from `from` to its end shows nothing but
// its background (the cursor's row from its column, then the rows below).
bool onlyBlanksFrom(const Screen& screen, TerminalPosition from);

// The bytes that hand the terminal back: a synchronized frame cut short is
// ended, the cursor goes to `cursor` (stays where it is without one) and is
// shown, colours and autowrap are as the shell expects them, and what lies
// from the cursor on is kept or erased. Written at every way out, by the
// destructor and by the emergency handlers alike.
// With `modes`, mouse reports end and the user's title comes back.
std::string restoreSequence(std::optional<TerminalPosition> cursor,
                            BelowCursor below = BelowCursor::Kept, SessionModes modes = {});

// What a terminal smaller than the screen shows instead of a clipped picture.
std::string sizeNoticeText(TerminalSize size);

// The notice's lines on a terminal of `size`: its words wrapped to the
// width, the lines centred both ways.
struct NoticeLine {
  TerminalPosition at;
  std::string text;
};
std::vector<NoticeLine> sizeNoticeLines(TerminalSize size);

// The notice drawn on a blank terminal of `size`, the cursor hidden.
std::string sizeNotice(TerminalSize size);

// Where the cursor is left when the program ends under the notice: the
// start of the terminal's last row.
TerminalPosition belowNotice(TerminalSize size);

}  // namespace console
