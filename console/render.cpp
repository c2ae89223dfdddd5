#include "console/render.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/colour.hpp"
#include "console/cp437.hpp"

namespace console {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr std::string_view kNextRowStart = "\r\n";  // CR first: LF alone keeps the column
constexpr char kBackspace = '\b';
constexpr char kLineFeed = '\n';
// Up to this many rows down, line feeds are shorter than CSI n B.
constexpr int kMostLineFeeds = 3;
constexpr char kEraseCharacters = 'X';                 // ECH: blanks in the pen, the cursor stays
constexpr std::string_view kEraseToRowEnd = "\x1b[K";  // EL, the cursor stays
constexpr std::string_view kEraseScreen = "\x1b[2J";   // ED, the cursor stays
constexpr std::string_view kEraseBelow = "\x1b[J";     // ED from the cursor on, which stays

// Up to this many columns left, backspaces are shorter than CSI n D.
constexpr int kMostBackspaces = 2;

// SGR parameters: reset, blink, the 16 ANSI colours, and the direct-colour
// forms 38;2;r;g;b for the foreground and 48;2;r;g;b for the background.
constexpr int kSgrReset = 0;
constexpr int kSgrBlink = 5;
constexpr int kAnsiForeground = 30;
constexpr int kAnsiBrightForeground = 90;
constexpr int kAnsiBackground = 40;
constexpr int kDirectForeground = 38;
constexpr int kDirectBackground = 48;
constexpr int kDirectRgb = 2;

// A frame that changes at least this many rows is also tried as a clear
// of the whole screen in one colour followed by what differs from that.
constexpr int kRowsWorthAClear = kRows / 3;
// How many times the order of attributes is bettered by swapping neighbours.
constexpr int kOrderPasses = 4;
// ... for frames of at most this many attributes (the menu has 13).
constexpr std::size_t kMostAttributesReordered = 16;

using Position = TerminalState::Position;
using Pen = std::optional<std::uint8_t>;

std::string number(int n) {
  return std::to_string(n);
}

int digits(int n) {
  int count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// A CSI with one parameter, left out when it is the default 1.
std::string csiCount(int n, char final) {
  std::string s{kCsi};
  if (n != 1) s += number(n);
  s += final;
  return s;
}

std::size_t csiCountLength(int n) {
  return kCsi.size() + (n != 1 ? static_cast<std::size_t>(digits(n)) : 0) + 1;
}

std::string cursorPosition(Position to) {
  std::string s{kCsi};
  if (to.row != 1 || to.col != 1) s += number(to.row);
  if (to.col != 1) s += ';' + number(to.col);
  s += 'H';
  return s;
}

// The C1 control CSI, which the Linux console takes for ESC [ whatever
// its character set; in CP437 it is the cent sign.
constexpr std::uint8_t kEightBitCsi = 0x9B;

// The codes a CP437 terminal takes for controls rather than glyphs.
bool isControlCode(std::uint8_t code) {
  return code < 0x20 || code == 0x7F || code == kEightBitCsi;
}

// A cell that shows nothing but its background, which an erase in its
// attribute gives as well. Blinking ones are always written: terminals
// differ in whether an erased cell takes the blink.
bool isErasable(const Cell& cell) {
  return cp437::glyph(cell.ch) == U' ' && !cell.blinks();
}

// Whether a terminal showing `a` in a cell shows `b` there too: a blank
// shows nothing of its foreground, so two blanks look the same on the same
// background.
bool looksSame(const Cell& a, const Cell& b) {
  if (isErasable(a) && isErasable(b)) return a.background() == b.background();
  return a.attr == b.attr && cp437::glyph(a.ch) == cp437::glyph(b.ch);
}

// Whether printing a blank in `pen` gives the look of blank `cell`.
bool showsBlank(Pen pen, const Cell& cell) {
  return pen && isErasable(cell) && !blinksIn(*pen) && backgroundOf(*pen) == cell.background();
}

std::size_t glyphLength(std::uint8_t code, Charset charset) {
  if (charset != Charset::Utf8) return 1;  // one byte each, a stand-in too
  const char32_t c = cp437::glyph(code);
  constexpr char32_t kOneByte = 0x80;
  constexpr char32_t kTwoBytes = 0x800;
  constexpr char32_t kThreeBytes = 0x10000;
  return c < kOneByte ? 1 : c < kTwoBytes ? 2 : c < kThreeBytes ? 3 : 4;
}

// ---- Colours ----

// Which SGR parameters take the pen from one attribute to another: only
// what changes. A pen not known, or one whose blink must go, is reset
// first and then given both colours.
struct PenChange {
  bool reset = false;
  bool foreground = false;
  bool background = false;
  bool blink = false;
  bool any() const { return reset || foreground || background || blink; }
};

// Without colour a canonical attribute (monoAttribute()) carries the look:
// its foreground the intensity (light gray normal, white bold, dark gray
// dim), its background whether it is reversed (light gray).
constexpr int kMonoNormal = colour::kLightGray;
constexpr int kMonoBold = colour::kWhite;
constexpr int kMonoDim = colour::kDarkGray;
constexpr int kMonoReversed = colour::kLightGray;
constexpr int kSgrBold = 1;
constexpr int kSgrDim = 2;
constexpr int kSgrReverse = 7;

PenChange penChange(Pen from, std::uint8_t to, Palette palette) {
  if (from == to) return {};
  if (palette == Palette::Mono) {
    const bool intensityTo = foregroundOf(to) != kMonoNormal;
    const bool reverseTo = backgroundOf(to) == kMonoReversed;
    // Bold, dim, reverse and blink go only with a reset.
    const bool reset =
        !from || (foregroundOf(*from) != kMonoNormal && foregroundOf(*from) != foregroundOf(to)) ||
        (backgroundOf(*from) == kMonoReversed && !reverseTo) || (blinksIn(*from) && !blinksIn(to));
    if (reset) return {true, intensityTo, reverseTo, blinksIn(to)};
    return {false, foregroundOf(*from) != foregroundOf(to),
            reverseTo && backgroundOf(*from) != kMonoReversed, blinksIn(to) && !blinksIn(*from)};
  }
  if (!from || (blinksIn(*from) && !blinksIn(to))) return {true, true, true, blinksIn(to)};
  return {false, foregroundOf(*from) != foregroundOf(to), backgroundOf(*from) != backgroundOf(to),
          blinksIn(to) && !blinksIn(*from)};
}

std::size_t directColourLength(int colour) {
  const Rgb& rgb = kCgaPalette[static_cast<std::size_t>(colour)];
  // selector ; 2 ; r ; g ; b
  return 2 + 1 + 1 + 1 +
         static_cast<std::size_t>(digits(rgb.red) + 1 + digits(rgb.green) + 1 + digits(rgb.blue));
}

constexpr std::size_t kAnsiColourLength = 2;     // 3x, 9x, 4x
constexpr std::size_t kMonoParameterLength = 1;  // 1, 2, 7

std::size_t colourLength(int colour, bool foreground, Palette palette) {
  switch (palette) {
    case Palette::Cga:
      return directColourLength(colour);
    case Palette::Mono:
      return kMonoParameterLength;
    case Palette::Ansi:
      break;
  }
  (void)foreground;
  return kAnsiColourLength;
}

std::size_t penChangeLength(Pen from, std::uint8_t to, Palette palette) {
  const PenChange change = penChange(from, to, palette);
  if (!change.any()) return 0;
  std::size_t length = kCsi.size() + 1;  // and the final m
  int parameters = 0;
  const auto add = [&](std::size_t n) {
    length += n;
    ++parameters;
  };
  if (change.reset) add(1);
  if (change.foreground) add(colourLength(foregroundOf(to), true, palette));
  if (change.background) add(colourLength(backgroundOf(to), false, palette));
  if (change.blink) add(1);
  return length + static_cast<std::size_t>(parameters - 1);  // the semicolons
}

void appendDirectColour(std::string& s, int selector, int colour) {
  const Rgb& rgb = kCgaPalette[static_cast<std::size_t>(colour)];
  s += number(selector);
  s += ';';
  s += number(kDirectRgb);
  for (int component : {rgb.red, rgb.green, rgb.blue}) {
    s += ';';
    s += number(component);
  }
}

void appendForeground(std::string& s, int fg, Palette palette) {
  if (palette == Palette::Mono) {
    s += number(fg == kMonoBold ? kSgrBold : kSgrDim);
  } else if (palette == Palette::Cga) {
    appendDirectColour(s, kDirectForeground, fg);
  } else {
    s += number((fg < kBrightBit ? kAnsiForeground : kAnsiBrightForeground) +
                kPcToAnsi[static_cast<std::size_t>(fg & (kBrightBit - 1))]);
  }
}

void appendBackground(std::string& s, int bg, Palette palette) {
  if (palette == Palette::Mono) {
    s += number(kSgrReverse);
  } else if (palette == Palette::Cga) {
    appendDirectColour(s, kDirectBackground, bg);
  } else {
    s += number(kAnsiBackground + kPcToAnsi[static_cast<std::size_t>(bg)]);
  }
}

void appendPenChange(std::string& out, Pen from, std::uint8_t to, Palette palette) {
  const PenChange change = penChange(from, to, palette);
  if (!change.any()) return;
  std::string s{kCsi};
  const auto separate = [&s] {
    if (s.size() > kCsi.size()) s += ';';
  };
  if (change.reset) s += number(kSgrReset);
  if (change.foreground) {
    separate();
    appendForeground(s, foregroundOf(to), palette);
  }
  if (change.background) {
    separate();
    appendBackground(s, backgroundOf(to), palette);
  }
  if (change.blink) {
    separate();
    s += number(kSgrBlink);
  }
  s += 'm';
  out += s;
}

// ---- Cursor movement ----

// The shortest bytes that take the cursor from `from` to `to` on one row.
std::string moveOnRow(int from, int to) {
  if (from == to) return {};
  std::string best = csiCount(to, 'G');
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (to == 1) consider(std::string(1, kCarriageReturn));
  if (to > from) {
    consider(csiCount(to - from, 'C'));
  } else {
    consider(csiCount(from - to, 'D'));
    if (from - to <= kMostBackspaces)
      consider(std::string(static_cast<std::size_t>(from - to), kBackspace));
  }
  return best;
}

std::size_t moveOnRowLength(int from, int to) {
  if (from == to) return 0;
  std::size_t best = csiCountLength(to);
  if (to == 1) best = std::min<std::size_t>(best, 1);
  if (to > from) {
    best = std::min(best, csiCountLength(to - from));
  } else {
    best = std::min(best, csiCountLength(from - to));
    if (from - to <= kMostBackspaces) best = std::min(best, static_cast<std::size_t>(from - to));
  }
  return best;
}

// The shortest bytes that take the cursor from `at` (unknown: anywhere) to
// `to`: a full position, or a move down or up and one along the row, or a
// carriage return and line feed to the next row.
std::string cheapestMove(std::optional<Position> at, Position to, bool lineFeeds) {
  if (at == to) return {};
  std::string best = cursorPosition(to);
  if (!at) return best;
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  const Position from = *at;
  if (from.row == to.row) {
    consider(moveOnRow(from.col, to.col));
  } else {
    const int down = to.row - from.row;
    consider((down > 0 ? csiCount(down, 'B') : csiCount(-down, 'A')) + moveOnRow(from.col, to.col));
    if (down == 1) consider(std::string(kNextRowStart) + moveOnRow(1, to.col));
    if (lineFeeds && down > 0 && down <= kMostLineFeeds) {
      consider(std::string(static_cast<std::size_t>(down), kLineFeed) +
               moveOnRow(from.col, to.col));
    }
  }
  return best;
}

std::size_t cursorPositionLength(Position to) {
  std::size_t length = kCsi.size() + 1;  // and the final H
  if (to.row != 1 || to.col != 1) length += static_cast<std::size_t>(digits(to.row));
  if (to.col != 1) length += 1 + static_cast<std::size_t>(digits(to.col));
  return length;
}

// The length of cheapestMove(), without making it.
std::size_t cheapestMoveLength(std::optional<Position> at, Position to, bool lineFeeds) {
  if (at == to) return 0;
  std::size_t best = cursorPositionLength(to);
  if (!at) return best;
  const Position from = *at;
  if (from.row == to.row) return std::min(best, moveOnRowLength(from.col, to.col));
  const int down = to.row - from.row;
  const std::size_t along = moveOnRowLength(from.col, to.col);
  best = std::min(best, csiCountLength(down > 0 ? down : -down) + along);
  if (down == 1) best = std::min(best, kNextRowStart.size() + moveOnRowLength(1, to.col));
  if (lineFeeds && down > 0 && down <= kMostLineFeeds) {
    best = std::min(best, static_cast<std::size_t>(down) + along);
  }
  return best;
}

// What the terminal shows before a frame, as far as known.
struct Before {
  Screen screen;
  std::bitset<kCellCount> unknown;
  std::bitset<kCellCount> loose;  // blanks shown in another foreground

  static std::size_t index(int row, int col) {
    return static_cast<std::size_t>((row - 1) * kColumns + (col - 1));
  }
  bool needed(int row, int col, const Screen& wanted) const {
    if (unknown[index(row, col)]) return true;
    // A shown cursor may take its colour from the cell under it.
    if (atCursor(row, col, wanted)) {
      return loose[index(row, col)] || !(screen.at(row, col) == wanted.at(row, col));
    }
    return !looksSame(screen.at(row, col), wanted.at(row, col));
  }
  static bool atCursor(int row, int col, const Screen& wanted) {
    return wanted.cursor.visible && positionOf(wanted.cursor) == Position{row, col};
  }
  bool rowUnchanged(int row, const Screen& wanted) const {
    if (unknown.any()) {
      for (int col = 1; col <= kColumns; ++col) {
        if (unknown[index(row, col)]) return false;
      }
    }
    const Position cursor = positionOf(wanted.cursor);
    if (wanted.cursor.visible && cursor.row == row && loose[index(row, cursor.col)]) return false;
    return sameRow(screen, wanted, row);
  }
};

Before beforeOf(const Screen* shown, const TerminalState& terminal) {
  if (shown != nullptr) return Before{*shown, {}, terminal.looseBlanks};
  Before before;
  before.unknown.set();
  return before;
}

// ---- One row ----

// How a row is drawn: a walk along its columns that prints cells, moves
// past cells that already look right, and erases stretches of blanks (with
// bce), found as the cheapest path through the states (column, pen, the
// stretch erased ahead of the cursor) by dynamic programming.
class RowPlanner {
 public:
  enum class Step : std::uint8_t { Start, Print, Move, Erase };

  struct Node {
    int col = 1;
    Pen pen;
    int erasedUntil = 0;  // the blanks erased ahead reach up to here (exclusive); 0: none
    std::uint8_t erasedAttr = 0;
    std::size_t cost = 0;
    int parent = -1;
    Step step = Step::Start;
    int count = 0;          // how many cells the erase covers
    bool toRowEnd = false;  // the erase is EL
    int nextInColumn = -1;  // the next node of the same column, in the order added
    int idleFrom = 0;       // from this column on nothing more had to be drawn; 0: not yet
  };

  // `nodes` is room for the plan's nodes, kept from row to row.
  RowPlanner(int row, const Before& before, const Screen& wanted, const TerminalStyle& style,
             std::vector<Node>& nodes)
      : row_(row), before_(before), wanted_(wanted), style_(style), nodes_(nodes) {
    // Walked once from the right: the next cell that differs from each
    // column on, and where the stretches of erasable blanks end.
    neededFrom_[kColumns + 1] = 0;
    for (int col = kColumns; col >= 1; --col) {
      neededFrom_[static_cast<std::size_t>(col)] =
          before_.needed(row_, col, wanted_) ? col : neededFrom_[static_cast<std::size_t>(col + 1)];
      const Cell& cell = wanted_.at(row_, col);
      if (isErasable(cell) && (col == kColumns || !isErasable(wanted_.at(row_, col + 1)) ||
                               wanted_.at(row_, col + 1).attr != cell.attr)) {
        stretchEnds_[stretchEndCount_++] = col;
      }
    }
    std::reverse(stretchEnds_.begin(), stretchEnds_.begin() + stretchEndCount_);
  }

  // The first column on which the row differs, 0 when it is the same.
  int firstNeeded() const { return neededFrom_[1]; }

  // The cheapest drawing of the row for a cursor at `at` and a pen `pen`,
  // counting at its end the move to `next` (nothing when absent). Returns
  // the steps in order.
  std::vector<Node> plan(std::optional<Position> at, Pen pen, std::optional<Position> next) {
    nodes_.clear();
    constexpr std::size_t kUsualNodes = 128;
    nodes_.reserve(kUsualNodes);
    firstInColumn_.fill(-1);
    lastInColumn_.fill(-1);
    const int first = firstNeeded();
    addNode({first, pen, 0, 0, cheapestMoveLength(at, {row_, first}, style_.lineFeedKeepsColumn),
             -1, Step::Start});
    if (first > 1 && at && at->row + 1 == row_) {
      addNode({1, pen, 0, 0, cheapestMoveLength(at, {row_, 1}, style_.lineFeedKeepsColumn), -1,
               Step::Start});
    }

    int best = -1;
    std::size_t bestCost = std::numeric_limits<std::size_t>::max();
    const auto finish = [&](int index) {
      const Node& n = nodes_[static_cast<std::size_t>(index)];
      const Position cursor{row_, std::min(n.col, kColumns)};
      const std::size_t total =
          n.cost + (next ? cheapestMoveLength(cursor, *next, style_.lineFeedKeepsColumn) : 0);
      if (total < bestCost) {
        bestCost = total;
        best = index;
      }
    };

    // Once nothing more is to be drawn, printing on costs a byte a cell at
    // least and can spare no more than the whole move to `next`: further
    // than that, it never pays.
    const int reach = next ? static_cast<int>(cursorPositionLength(*next)) : 0;
    for (int col = 1; col <= kColumns + 1; ++col) {
      // Nodes may be added to this column while it is walked (erases).
      for (int index = firstInColumn_[static_cast<std::size_t>(col)]; index >= 0;
           index = nodes_[static_cast<std::size_t>(index)].nextInColumn) {
        const Node n = nodes_[static_cast<std::size_t>(index)];
        if (col > kColumns) {
          finish(index);
          continue;
        }
        const int upcoming = nextNeeded(col, n);
        if (upcoming == 0) finish(index);
        const int idle = upcoming != 0 ? 0 : n.idleFrom != 0 ? n.idleFrom : col;
        if (idle != 0 && col + 1 - idle >= reach) continue;
        const auto printed = [&](Pen printPen, std::size_t cost, int count) {
          Node printing{col + 1, printPen, n.erasedUntil, n.erasedAttr,
                        cost,    index,    Step::Print,   count};
          printing.idleFrom = idle;
          addNode(printing);
        };
        // Print the wanted cell, whether it differs or not.
        const Cell& cell = wanted_.at(row_, col);
        printed(cell.attr,
                n.cost + penChangeLength(n.pen, cell.attr, style_.palette) +
                    glyphLength(cell.ch, style_.charset),
                0);
        // A blank in a pen of its background, with no change of colour.
        if (n.pen != cell.attr && showsBlank(n.pen, cell) &&
            !Before::atCursor(row_, col, wanted_)) {
          printed(n.pen, n.cost + 1, 1);
        }
        // Move on to the next cell that differs.
        if (upcoming > col) {
          addNode({upcoming, n.pen, n.erasedUntil, n.erasedAttr,
                   n.cost + moveOnRowLength(col, upcoming), index, Step::Move});
        }
        if (n.erasedUntil == 0 && upcoming == col) addErases(index, n, cell);
      }
    }

    std::size_t count = 0;
    for (int i = best; i >= 0; i = nodes_[static_cast<std::size_t>(i)].parent) ++count;
    std::vector<Node> steps(count);
    for (int i = best; i >= 0; i = nodes_[static_cast<std::size_t>(i)].parent) {
      steps[--count] = nodes_[static_cast<std::size_t>(i)];
    }
    return steps;
  }

 private:
  bool needed(int col, int erasedUntil, std::uint8_t erasedAttr) const {
    if (col < erasedUntil) {
      const Cell erased{' ', erasedAttr};
      return Before::atCursor(row_, col, wanted_) ? !(erased == wanted_.at(row_, col))
                                                  : !looksSame(erased, wanted_.at(row_, col));
    }
    return before_.needed(row_, col, wanted_);
  }

  // The first column from `col` on that differs for node `n`, 0 if none.
  int nextNeeded(int col, const Node& n) const {
    int c = col;
    if (c < n.erasedUntil) {
      c = std::min(wrongAfterErase(n.erasedAttr)[static_cast<std::size_t>(c)], n.erasedUntil);
      if (c < n.erasedUntil) return c;
    }
    return c <= kColumns ? neededFrom_[static_cast<std::size_t>(c)] : 0;
  }

  // For an erase in `attr`: from each column on, the first cell it leaves
  // not as wanted (kColumns + 1: none). Found once per attribute.
  const std::array<int, kColumns + 2>& wrongAfterErase(std::uint8_t attr) const {
    for (std::size_t i = 0; i < erasedCount_; ++i) {
      if (erasedAttrs_[i] == attr) return wrongAfter_[i];
    }
    const std::size_t i = erasedCount_ < erasedAttrs_.size() ? erasedCount_++ : erasedCount_ - 1;
    erasedAttrs_[i] = attr;
    std::array<int, kColumns + 2>& wrong = wrongAfter_[i];
    wrong[kColumns + 1] = kColumns + 1;
    for (int col = kColumns; col >= 1; --col) {
      wrong[static_cast<std::size_t>(col)] =
          needed(col, kColumns + 1, attr) ? col : wrong[static_cast<std::size_t>(col + 1)];
    }
    return wrong;
  }

  // Erases from the cursor in the attribute of the blank `cell` it stands
  // on: to the end of each stretch of such blanks further along the row
  // (the cells between them printed afterwards), or to the row's end.
  void addErases(int index, const Node& n, const Cell& cell) {
    if (!style_.backgroundColourErase || !isErasable(cell)) return;
    const std::uint8_t attr = cell.attr;
    const std::size_t pen = penChangeLength(n.pen, attr, style_.palette);
    const auto add = [&](int until, std::size_t bytes, bool toRowEnd) {
      addNode({n.col, attr, until, attr, n.cost + pen + bytes, index, Step::Erase, until - n.col,
               toRowEnd});
    };
    for (int i = 0; i < stretchEndCount_; ++i) {
      const int c = stretchEnds_[static_cast<std::size_t>(i)];
      if (c >= n.col && wanted_.at(row_, c).attr == attr) {
        add(c + 1, csiCountLength(c + 1 - n.col), false);
      }
    }
    if (style_.fillsTerminal) add(kColumns + 1, kEraseToRowEnd.size(), true);
  }

  void addNode(const Node& node) {
    const auto column = static_cast<std::size_t>(node.col);
    const int erasedUntil = node.erasedUntil <= node.col ? 0 : node.erasedUntil;
    for (int index = firstInColumn_[column]; index >= 0;
         index = nodes_[static_cast<std::size_t>(index)].nextInColumn) {
      Node& other = nodes_[static_cast<std::size_t>(index)];
      if (other.pen == node.pen && other.erasedUntil == erasedUntil &&
          (erasedUntil == 0 || other.erasedAttr == node.erasedAttr)) {
        if (node.cost < other.cost) {
          const int nextInColumn = other.nextInColumn;
          other = node;
          other.erasedUntil = erasedUntil;
          other.nextInColumn = nextInColumn;
        }
        return;
      }
    }
    const int added = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    nodes_.back().erasedUntil = erasedUntil;
    nodes_.back().nextInColumn = -1;
    if (lastInColumn_[column] < 0) {
      firstInColumn_[column] = added;
    } else {
      nodes_[static_cast<std::size_t>(lastInColumn_[column])].nextInColumn = added;
    }
    lastInColumn_[column] = added;
  }

  int row_;
  const Before& before_;
  const Screen& wanted_;
  const TerminalStyle& style_;
  // The first column from each on that differs (0: none), as shown before.
  std::array<int, kColumns + 2> neededFrom_{};
  // The columns where a stretch of erasable blanks of one attribute ends.
  std::array<int, kColumns> stretchEnds_{};
  int stretchEndCount_ = 0;
  // wrongAfterErase() of the attributes erased in so far.
  static constexpr std::size_t kErasedAttrsKept = 8;
  mutable std::array<std::uint8_t, kErasedAttrsKept> erasedAttrs_{};
  mutable std::array<std::array<int, kColumns + 2>, kErasedAttrsKept> wrongAfter_;
  mutable std::size_t erasedCount_ = 0;
  std::vector<Node>& nodes_;
  // Each column's nodes, linked in the order they were added.
  std::array<int, kColumns + 2> firstInColumn_{};
  std::array<int, kColumns + 2> lastInColumn_{};
};

// ---- The frame ----

class FrameWriter {
 public:
  FrameWriter(const TerminalState& terminal, const TerminalStyle& style, const Screen& wanted)
      : style_(style),
        wanted_(wanted),
        at_(terminal.cursor),
        pen_(terminal.pen),
        loose_(terminal.looseBlanks) {}

  // A writer that goes on from this one counting its bytes rather than
  // keeping them: to weigh a way of drawing the rest, which is then drawn
  // again by a writer that keeps them.
  FrameWriter counting() const {
    FrameWriter writer = *this;
    writer.counting_ = true;
    writer.out_.clear();
    return writer;
  }

  void moveTo(Position to) {
    if (at_ == to) return;
    if (counting_) {
      size_ += cheapestMoveLength(at_, to, style_.lineFeedKeepsColumn);
    } else {
      out_ += cheapestMove(at_, to, style_.lineFeedKeepsColumn);
      size_ = out_.size();
    }
    at_ = to;
  }

  void usePen(std::uint8_t attr) {
    if (counting_) {
      size_ += penChangeLength(pen_, attr, style_.palette);
    } else {
      appendPenChange(out_, pen_, attr, style_.palette);
      size_ = out_.size();
    }
    pen_ = attr;
  }

  void print(Position p, const Cell& cell) {
    moveTo(p);
    usePen(cell.attr);
    if (counting_) {
      size_ += glyphLength(cell.ch, style_.charset);
    } else {
      appendGlyph(out_, cell.ch, style_.charset);
      size_ = out_.size();
    }
    shows(p, cell.attr);
    // With autowrap off the cursor stays on the last column of the
    // terminal; one wider than the screen moves it on past the screen's.
    if (p.col == kColumns && !style_.fillsTerminal) {
      at_.reset();
    } else {
      at_ = Position{p.row, std::min(p.col + 1, kColumns)};
    }
  }

  void erase(Position p, std::uint8_t attr, int count, bool toRowEnd) {
    moveTo(p);
    usePen(attr);
    if (counting_) {
      size_ += toRowEnd ? kEraseToRowEnd.size() : csiCountLength(count);
    } else {
      out_ += toRowEnd ? std::string(kEraseToRowEnd) : csiCount(count, kEraseCharacters);
      size_ = out_.size();
    }
    const int last = toRowEnd ? kColumns : std::min(kColumns, p.col + count - 1);
    for (int col = p.col; col <= last; ++col) shows({p.row, col}, attr);
  }

  void eraseScreen(std::uint8_t attr) {
    usePen(attr);
    append(kEraseScreen);
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) shows({row, col}, attr);
    }
  }

  // Erases from `from` to the end of the screen.
  void eraseFrom(Position from, std::uint8_t attr) {
    moveTo(from);
    usePen(attr);
    append(kEraseBelow);
    if (counting_) return;
    for (std::size_t i = Before::index(from.row, from.col);
         i < static_cast<std::size_t>(kCellCount); ++i) {
      loose_[i] = attr != wanted_.cells[i].attr;
    }
  }

  // What a counting writer is told instead of a run's cells: the run starts
  // at `from` in the pen, takes `bytes` more and leaves the cursor at `exit`.
  void countRun(Position from, std::size_t bytes, std::optional<Position> exit) {
    moveTo(from);
    size_ += bytes;
    at_ = exit;
  }
  // ... and instead of a pass weighed before: `bytes`, ending at `exit`.
  void countMoves(std::size_t bytes, std::optional<Position> exit) {
    size_ += bytes;
    at_ = exit;
  }

  // Takes the cursor to `to`, on its row by printing the cells on the way
  // where they look as wanted in the pen and that is shorter than a move.
  void arriveAt(Position to) {
    if (at_ && at_->row == to.row && at_->col < to.col && pen_) {
      std::size_t printed = 0;
      for (int col = at_->col; col < to.col; ++col) {
        const Cell& cell = wanted_.at(to.row, col);
        if (cell.attr == *pen_) {
          printed += glyphLength(cell.ch, style_.charset);
        } else if (showsBlank(pen_, cell)) {
          ++printed;
        } else {
          printed = std::numeric_limits<std::size_t>::max();
          break;
        }
      }
      if (printed < cheapestMoveLength(at_, to, style_.lineFeedKeepsColumn)) {
        for (int col = at_->col; col < to.col; ++col) {
          const Cell& cell = wanted_.at(to.row, col);
          print({to.row, col}, cell.attr == *pen_ ? cell : Cell{' ', *pen_});
        }
      }
    }
    moveTo(to);
  }

  void append(std::string_view bytes) {
    if (!counting_) out_ += bytes;
    size_ += bytes.size();
  }
  Pen pen() const { return pen_; }
  std::optional<Position> at() const { return at_; }
  bool counts() const { return counting_; }
  TerminalState state() const { return {at_, pen_, loose_}; }
  std::size_t size() const { return size_; }
  std::string take() { return std::move(out_); }

 private:
  // A cell now shows something in `attr`: loose where that is not its own.
  // Not kept by a counting writer, whose cells are drawn again.
  void shows(Position p, std::uint8_t attr) {
    if (!counting_) loose_[Before::index(p.row, p.col)] = attr != wanted_.at(p.row, p.col).attr;
  }

  const TerminalStyle& style_;
  const Screen& wanted_;
  std::optional<Position> at_;
  Pen pen_;
  std::bitset<kCellCount> loose_;
  std::string out_;
  std::size_t size_ = 0;
  bool counting_ = false;
};

// The cells of `wanted` that `before` (null: unknown) does not show, row by
// row, then the cursor where it is shown.
void drawCells(FrameWriter& frame, const Before& before, const Screen& wanted,
               const TerminalStyle& style) {
  std::array<int, kRows + 1> firstNeeded{};
  std::vector<RowPlanner::Node> nodes;
  for (int row = 1; row <= kRows; ++row) {
    if (before.rowUnchanged(row, wanted)) continue;
    firstNeeded[static_cast<std::size_t>(row)] =
        RowPlanner(row, before, wanted, style, nodes).firstNeeded();
  }
  const bool visible = wanted.cursor.visible;
  for (int row = 1; row <= kRows; ++row) {
    if (firstNeeded[static_cast<std::size_t>(row)] == 0) continue;
    std::optional<Position> next;
    for (int r = row + 1; r <= kRows && !next; ++r) {
      if (firstNeeded[static_cast<std::size_t>(r)] != 0) {
        next = Position{r, firstNeeded[static_cast<std::size_t>(r)]};
      }
    }
    if (!next && visible) next = positionOf(wanted.cursor);
    RowPlanner planner(row, before, wanted, style, nodes);
    for (const RowPlanner::Node& step : planner.plan(frame.at(), frame.pen(), next)) {
      switch (step.step) {
        case RowPlanner::Step::Start:
          frame.moveTo({row, step.col});
          break;
        case RowPlanner::Step::Print:
          // A count of 1: a blank in the pen as it is.
          frame.print({row, step.col - 1},
                      step.count == 1 ? Cell{' ', *frame.pen()} : wanted.at(row, step.col - 1));
          break;
        case RowPlanner::Step::Move:
          frame.moveTo({row, step.col});
          break;
        case RowPlanner::Step::Erase:
          frame.erase({row, step.col}, step.erasedAttr, step.count, step.toRowEnd);
          break;
      }
    }
  }
  if (visible) frame.arriveAt(positionOf(wanted.cursor));
}

// One stretch of a row that an attribute's pass prints: from `col` to
// `end`, perhaps erased first (to the row's end with EL).
struct Run {
  int col = 1;
  int end = 1;
  bool erased = false;
  bool toRowEnd = false;
  std::size_t bytes = 0;     // once the cursor is at `col` and the pen set
  int exit = 1;              // the column the cursor is left on
  bool losesCursor = false;  // its last print leaves the cursor past the screen
};

// The runs of one row in an attribute's pass, from left to right. They
// may be visited in either order (each run still printed left to right),
// which may spare the moves back to the row's start.
struct RowRuns {
  int row = 0;
  std::vector<Run> runs;
  // The moves between the runs, visited left to right and right to left.
  std::array<std::size_t, 2> between{};
};

// The cells an attribute-by-attribute drawing has yet to paint.
// Cells of a row, column 1 the first bit.
using RowCells = std::bitset<kColumns>;

struct Pending {
  std::array<RowCells, kRows> rows{};
  bool at(int row, int col) const {
    return rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
  }
  void done(int row, int col) {
    rows[static_cast<std::size_t>(row - 1)].reset(static_cast<std::size_t>(col - 1));
  }
};

Pending pendingOf(const Before& before, const Screen& wanted) {
  Pending pending;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (before.needed(row, col, wanted)) {
        pending.rows[static_cast<std::size_t>(row - 1)].set(static_cast<std::size_t>(col - 1));
      }
    }
  }
  return pending;
}

// Which cells of `wanted` printing in an attribute gives their look: those
// of that attribute, and the blanks of its background (unless it blinks)
// but the one under a shown cursor. Found once a frame for every pass.
class PenCells {
 public:
  explicit PenCells(const Screen& wanted) {
    slots_.fill(kNoSlot);
    for (int row = 1; row <= kRows; ++row) {
      const auto r = static_cast<std::size_t>(row - 1);
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& cell = wanted.at(row, col);
        const auto c = static_cast<std::size_t>(col - 1);
        if (slots_[cell.attr] == kNoSlot) {
          slots_[cell.attr] = static_cast<std::uint8_t>(ofAttribute_.size());
          ofAttribute_.emplace_back();
        }
        ofAttribute_[slots_[cell.attr]][r].set(c);
        if (isErasable(cell) && !Before::atCursor(row, col, wanted)) {
          blanksOn_[static_cast<std::size_t>(cell.background())][r].set(c);
        }
      }
    }
  }

  RowCells of(std::uint8_t attr, int row) const {
    const auto r = static_cast<std::size_t>(row - 1);
    RowCells cells =
        blinksIn(attr) ? RowCells{} : blanksOn_[static_cast<std::size_t>(backgroundOf(attr))][r];
    if (slots_[attr] != kNoSlot) cells |= ofAttribute_[slots_[attr]][r];
    return cells;
  }

 private:
  static constexpr std::uint8_t kNoSlot = 0xFF;
  std::array<std::uint8_t, 256> slots_{};
  std::vector<std::array<RowCells, kRows>> ofAttribute_;
  std::array<std::array<RowCells, kRows>, kBackgroundBits + 1> blanksOn_{};
};

// A drawing of the cells still `pending`, one attribute after the other,
// each in runs along the rows: few colour changes for more moves, which
// pays where a colour change is long (direct colour) or colours change
// often along a row. A run may cross cells that a later attribute paints,
// printed meanwhile as blanks (or, with bce, erased), where that is shorter
// than a move past them. Each row's runs go left to right or right to left,
// whichever the moves from the row before and to the row after make
// shorter. This paints the cells of `attr` and leaves the rest pending.
std::vector<RowRuns> runsOf(const Pending& pending, std::uint8_t attr, const Screen& wanted,
                            const PenCells& penCells, const TerminalStyle& style) {
  // The cells of a row that printing in `attr` gives their look
  // (`satisfied`) and of those the ones still to paint (`targets`).
  RowCells satisfied;
  RowCells targets;
  const auto bit = [](int col) { return static_cast<std::size_t>(col - 1); };
  const auto target = [&](int col) { return targets[bit(col)]; };
  // What printing a cell in `attr` costs inside a run, if it may be printed:
  // its own glyph where it is to be `attr`, a blank where that looks the same
  // or a later attribute paints it.
  const auto fillCost = [&](int row, int col) -> std::optional<std::size_t> {
    const Cell& cell = wanted.at(row, col);
    if (cell.attr == attr) return glyphLength(cell.ch, style.charset);
    if (pending.at(row, col) || satisfied[bit(col)]) return 1;
    return std::nullopt;
  };
  const auto printed = [&](int row, int c) {
    const Cell& cell = wanted.at(row, c);
    return cell.attr == attr ? cell : Cell{' ', attr};
  };
  const auto blankInRun = [&](int row, int c) { return isErasable(printed(row, c)); };
  // The runs of each row, and what they leave done.
  std::vector<RowRuns> rows;
  for (int row = 1; row <= kRows; ++row) {
    satisfied = penCells.of(attr, row);
    targets = pending.rows[static_cast<std::size_t>(row - 1)] & satisfied;
    if (targets.none()) continue;
    RowRuns line{row, {}};
    int col = 1;
    while (col <= kColumns) {
      if (!target(col)) {
        ++col;
        continue;
      }
      // The run from `col`: on to the next cell of `attr` while the cells
      // between are cheaper printed than moved past.
      int end = col;
      for (int next = col + 1; next <= kColumns; ++next) {
        if (!target(next)) continue;
        std::size_t fill = 0;
        bool fillable = true;
        for (int c = end + 1; c < next && fillable; ++c) {
          const std::optional<std::size_t> cost = fillCost(row, c);
          fillable = cost.has_value();
          if (cost) fill += *cost;
        }
        if (!fillable || fill > moveOnRowLength(std::min(end + 1, kColumns), next)) break;
        end = next;
      }
      // With bce perhaps erase it first in `attr` and then print only what
      // is not a blank, moving past longer stretches of blanks, and not at
      // all past those at its end.
      std::size_t plain = 0;
      for (int c = col; c <= end; ++c) plain += glyphLength(printed(row, c).ch, style.charset);
      std::size_t erased = std::numeric_limits<std::size_t>::max();
      const int length = end - col + 1;
      const bool toRowEnd =
          style.fillsTerminal && end == kColumns && kEraseToRowEnd.size() < csiCountLength(length);
      if (style.backgroundColourErase) {
        erased = toRowEnd ? kEraseToRowEnd.size() : csiCountLength(length);
        for (int c = col; c <= end;) {
          if (!blankInRun(row, c)) {
            erased += glyphLength(printed(row, c).ch, style.charset);
            ++c;
            continue;
          }
          int stop = c;
          while (stop <= end && blankInRun(row, stop)) ++stop;
          if (stop <= end) {
            erased += std::min(static_cast<std::size_t>(stop - c), moveOnRowLength(c, stop));
          }
          c = stop;
        }
      }
      Run run{col, end, erased < plain, toRowEnd};
      run.bytes = run.erased ? erased : plain;
      int last = end;
      if (run.erased) {
        while (last >= col && blankInRun(row, last)) --last;
      }
      run.exit = last < col ? col : std::min(last + 1, kColumns);
      run.losesCursor = last == kColumns && !style.fillsTerminal;
      line.runs.push_back(run);
      col = end + 1;
    }
    if (line.runs.empty()) continue;
    const std::size_t n = line.runs.size();
    for (std::size_t leftward = 0; leftward < 2; ++leftward) {
      for (std::size_t k = 1; k < n; ++k) {
        const Run& from = line.runs[leftward != 0 ? n - k : k - 1];
        const Run& to = line.runs[leftward != 0 ? n - 1 - k : k];
        line.between[leftward] +=
            cheapestMoveLength(Position{row, from.exit}, {row, to.col}, style.lineFeedKeepsColumn);
      }
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

// The runs of each pass weighed so far, by the cells left to paint before
// it: which cells are left depends only on which passes are done, so the
// orders weighed share most of their passes.
class PassRuns {
 public:
  // A pass weighed from a cursor at `from`: the bytes of its moves and
  // runs (its change of pen aside) and where it leaves the cursor.
  struct Visit {
    std::optional<Position> from;
    std::size_t bytes = 0;
    std::optional<Position> to;
  };
  struct Pass {
    std::vector<RowRuns> rows;
    std::vector<Visit> visits;
  };

  Pass& of(const Pending& pending, std::uint8_t attr, const Screen& wanted,
           const PenCells& penCells, const TerminalStyle& style) {
    std::uint64_t hash = attr;
    for (const RowCells& row : pending.rows) hash = hash * kHashFactor ^ std::hash<RowCells>{}(row);
    for (Entry& entry : entries_) {
      if (entry.hash == hash && entry.attr == attr && entry.pending.rows == pending.rows) {
        return entry.pass;
      }
    }
    entries_.push_back({hash, attr, pending, {runsOf(pending, attr, wanted, penCells, style), {}}});
    return entries_.back().pass;
  }

 private:
  static constexpr std::uint64_t kHashFactor = 1099511628211U;
  struct Entry {
    std::uint64_t hash;
    std::uint8_t attr;
    Pending pending;
    Pass pass;
  };
  std::deque<Entry> entries_;
};

// Paints the cells of `attr` still pending (runsOf()) and leaves the rest
// pending. Each row's runs go left to right or right to left, whichever the
// moves from the row before and to the row after make shorter.
void paintAttribute(FrameWriter& frame, Pending& pending, std::uint8_t attr, const Screen& wanted,
                    const PenCells& penCells, const TerminalStyle& style, PassRuns& passRuns) {
  PassRuns::Pass& pass = passRuns.of(pending, attr, wanted, penCells, style);
  const std::vector<RowRuns>& rows = pass.rows;
  for (int row = 1; row <= kRows; ++row) {
    pending.rows[static_cast<std::size_t>(row - 1)] &= ~penCells.of(attr, row);
  }
  if (rows.empty()) return;
  // A counting writer needs only the bytes, once known from this cursor.
  const std::optional<Position> start = frame.at();
  if (frame.counts()) {
    frame.usePen(attr);
    for (const PassRuns::Visit& visit : pass.visits) {
      if (visit.from == start) {
        frame.countMoves(visit.bytes, visit.to);
        return;
      }
    }
  }
  const std::size_t before = frame.size();
  const bool lineFeeds = style.lineFeedKeepsColumn;
  const auto printed = [&](int row, int c) {
    const Cell& cell = wanted.at(row, c);
    return cell.attr == attr ? cell : Cell{' ', attr};
  };
  const auto blankInRun = [&](int row, int c) { return isErasable(printed(row, c)); };
  const auto exitOf = [](int row, const Run& run) { return Position{row, run.exit}; };
  // The moves of a row's runs from `from` in one direction, and where
  // they leave the cursor.
  const auto movesOf = [&](const RowRuns& line, bool leftward, std::optional<Position> from) {
    const Run& first = leftward ? line.runs.back() : line.runs.front();
    const Run& last = leftward ? line.runs.front() : line.runs.back();
    const std::size_t moves =
        cheapestMoveLength(from, {line.row, first.col}, lineFeeds) + line.between[leftward ? 1 : 0];
    return std::pair{moves, std::optional{exitOf(line.row, last)}};
  };
  // The cheapest directions, row after row: for each direction of the
  // row last drawn, the moves so far and where the cursor stands, and
  // for each row the direction of the row before on the way to each.
  struct Way {
    std::size_t moves = 0;
    std::optional<Position> at;
  };
  constexpr std::size_t kRightward = 0;
  constexpr std::size_t kLeftward = 1;
  std::array<Way, 2> ways{Way{0, frame.at()}, Way{0, frame.at()}};
  std::vector<std::array<std::size_t, 2>> cameFrom(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::array<Way, 2> next;
    for (std::size_t dir : {kRightward, kLeftward}) {
      std::optional<Way> bestWay;
      for (std::size_t previous = kRightward; previous <= (r == 0 ? kRightward : kLeftward);
           ++previous) {
        const auto [moves, exit] = movesOf(rows[r], dir == kLeftward, ways[previous].at);
        if (!bestWay || ways[previous].moves + moves < bestWay->moves) {
          bestWay = Way{ways[previous].moves + moves, exit};
          cameFrom[r][dir] = previous;
        }
      }
      next[dir] = *bestWay;
    }
    ways = next;
  }
  std::vector<bool> leftward(rows.size());
  std::size_t dir = ways[kLeftward].moves < ways[kRightward].moves ? kLeftward : kRightward;
  for (std::size_t r = rows.size(); r-- > 0;) {
    leftward[r] = dir == kLeftward;
    dir = cameFrom[r][dir];
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const RowRuns& line = rows[r];
    const int row = line.row;
    const std::size_t n = line.runs.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Run& run = line.runs[leftward[r] ? n - 1 - k : k];
      if (frame.counts()) {
        frame.countRun({row, run.col}, run.bytes,
                       run.losesCursor ? std::nullopt : std::optional{exitOf(row, run)});
      } else if (run.erased) {
        frame.erase({row, run.col}, attr, run.end - run.col + 1, run.toRowEnd);
        for (int c = run.col; c <= run.end;) {
          if (!blankInRun(row, c)) {
            frame.print({row, c}, printed(row, c));
            ++c;
            continue;
          }
          int stop = c;
          while (stop <= run.end && blankInRun(row, stop)) ++stop;
          if (stop <= run.end) {
            if (static_cast<std::size_t>(stop - c) <= moveOnRowLength(c, stop)) {
              for (int b = c; b < stop; ++b) frame.print({row, b}, printed(row, b));
            } else {
              frame.moveTo({row, stop});
            }
          }
          c = stop;
        }
      } else {
        for (int c = run.col; c <= run.end; ++c) frame.print({row, c}, printed(row, c));
      }
    }
  }
  if (frame.counts()) pass.visits.push_back({start, frame.size() - before, frame.at()});
}

// Up to this many attributes, the order of least SGR bytes is searched
// over every subset; beyond, it is built from the nearest one on.
constexpr std::size_t kMostAttributesChainedExactly = 10;

// `attrs` in the order whose changes of pen take the fewest bytes, the
// first costing `firstCost` (on a tie, as they come in `attrs`).
template <typename FirstCost>
std::vector<std::uint8_t> penChain(std::vector<std::uint8_t> attrs, FirstCost firstCost,
                                   Palette palette) {
  const std::size_t n = attrs.size();
  if (n <= 1) return attrs;
  if (n > kMostAttributesChainedExactly) {
    std::vector<std::uint8_t> chain;
    while (!attrs.empty()) {
      const auto cost = [&](std::uint8_t a) {
        return chain.empty() ? firstCost(a) : penChangeLength(chain.back(), a, palette);
      };
      const auto nearest =
          std::min_element(attrs.begin(), attrs.end(),
                           [&](std::uint8_t a, std::uint8_t b) { return cost(a) < cost(b); });
      chain.push_back(*nearest);
      attrs.erase(nearest);
    }
    return chain;
  }
  // The fewest bytes that paint the set `mask` and end in attrs[last].
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const std::size_t subsets = std::size_t{1} << n;
  std::vector<std::size_t> cost(subsets * n, kNone);
  std::vector<std::uint8_t> previous(subsets * n, 0);
  for (std::size_t i = 0; i < n; ++i) cost[(std::size_t{1} << i) * n + i] = firstCost(attrs[i]);
  for (std::size_t mask = 1; mask < subsets; ++mask) {
    for (std::size_t last = 0; last < n; ++last) {
      const std::size_t here = cost[mask * n + last];
      if (here == kNone) continue;
      for (std::size_t next = 0; next < n; ++next) {
        if ((mask >> next) & 1U) continue;
        const std::size_t to = (mask | (std::size_t{1} << next)) * n + next;
        const std::size_t total = here + penChangeLength(attrs[last], attrs[next], palette);
        if (total < cost[to]) {
          cost[to] = total;
          previous[to] = static_cast<std::uint8_t>(last);
        }
      }
    }
  }
  std::size_t mask = subsets - 1;
  std::size_t last = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (cost[mask * n + i] < cost[mask * n + last]) last = i;
  }
  std::vector<std::uint8_t> chain;
  for (;;) {
    chain.push_back(attrs[last]);
    const std::size_t before = mask & ~(std::size_t{1} << last);
    if (before == 0) break;
    last = previous[mask * n + last];
    mask = before;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// The attribute to clear the screen in, in the background of `blank`,
// before `first` is painted: a blank shows only its background, so its
// foreground is the one that makes the changes of pen from `pen` the
// shortest: the pen's own, `first`'s or `blank`'s.
std::uint8_t clearPen(Pen pen, std::uint8_t blank, std::uint8_t first, Palette palette) {
  const int background = backgroundOf(blank);
  const auto cost = [&](std::uint8_t attr) {
    return penChangeLength(pen, attr, palette) + penChangeLength(attr, first, palette);
  };
  std::uint8_t best = blank;
  const auto consider = [&](int foreground) {
    const std::uint8_t attr = attributeOf(foreground, background);
    if (cost(attr) < cost(best)) best = attr;
  };
  consider(foregroundOf(first));
  if (pen) consider(foregroundOf(*pen));
  return best;
}

// The order of `attrs` of the fewest SGR bytes after a clear in the
// background of `blank` from `pen`. An attribute whose cells to paint are
// all blanks goes last where another of its background comes before it:
// that one's pass leaves nothing for it.
std::vector<std::uint8_t> leastSgrOrder(const std::vector<std::uint8_t>& attrs,
                                        const Before& before, const Screen& wanted, Pen pen,
                                        std::uint8_t blank, Palette palette) {
  std::bitset<256> inked;
  std::bitset<kBackgroundBits + 1> inkedBackgrounds;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = wanted.at(row, col);
      if (before.needed(row, col, wanted) && !isErasable(cell)) {
        inked.set(cell.attr);
        inkedBackgrounds.set(static_cast<std::size_t>(cell.background()));
      }
    }
  }
  std::vector<std::uint8_t> chained;
  std::vector<std::uint8_t> covered;
  for (std::uint8_t attr : attrs) {
    const bool coveredBlanks =
        !inked[attr] && inkedBackgrounds[static_cast<std::size_t>(backgroundOf(attr))];
    (coveredBlanks ? covered : chained).push_back(attr);
  }
  const auto firstCost = [&](std::uint8_t first) {
    const std::uint8_t clear = clearPen(pen, blank, first, palette);
    return penChangeLength(pen, clear, palette) + penChangeLength(clear, first, palette);
  };
  std::vector<std::uint8_t> order = penChain(chained, firstCost, palette);
  order.insert(order.end(), covered.begin(), covered.end());
  return order;
}

// Orders in which to paint the attributes of the cells that `before` does
// not show: the commonest first (the large areas, which the runs of what
// comes later may cross); those that enclose others on their rows first;
// and grouped by background, so that most colour changes are the
// foreground's alone.
std::vector<std::vector<std::uint8_t>> attributeOrders(const Before& before, const Screen& wanted) {
  std::array<long, 256> counts{};
  std::array<long, 256> enclosing{};  // cells of other attributes between two of its own
  for (int row = 1; row <= kRows; ++row) {
    int last = 0;  // the column of the row's last cell to paint
    for (int col = 1; col <= kColumns; ++col) {
      if (!before.needed(row, col, wanted)) continue;
      const std::uint8_t attr = wanted.at(row, col).attr;
      ++counts[attr];
      if (last != 0 && wanted.at(row, last).attr != attr) {
        // Look back for the same attribute within a short reach.
        constexpr int kReach = 4;
        for (int back = col - 1; back >= std::max(1, col - kReach); --back) {
          if (wanted.at(row, back).attr == attr) {
            enclosing[attr] += col - back - 1;
            break;
          }
        }
      }
      last = col;
    }
  }
  std::vector<std::uint8_t> attrs;
  for (int attr = 0; attr < 256; ++attr) {
    if (counts[static_cast<std::size_t>(attr)] > 0)
      attrs.push_back(static_cast<std::uint8_t>(attr));
  }
  std::vector<std::vector<std::uint8_t>> orders;
  const auto sortedBy = [&](auto precedes) {
    std::vector<std::uint8_t> order = attrs;
    std::stable_sort(order.begin(), order.end(), precedes);
    orders.push_back(std::move(order));
  };
  sortedBy([&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
  sortedBy([&](std::uint8_t a, std::uint8_t b) {
    return enclosing[a] != enclosing[b] ? enclosing[a] > enclosing[b] : counts[a] > counts[b];
  });
  std::array<long, kBackgroundBits + 1> byBackground{};
  for (std::uint8_t attr : attrs)
    byBackground[static_cast<std::size_t>(backgroundOf(attr))] += counts[attr];
  sortedBy([&](std::uint8_t a, std::uint8_t b) {
    const long ga = byBackground[static_cast<std::size_t>(backgroundOf(a))];
    const long gb = byBackground[static_cast<std::size_t>(backgroundOf(b))];
    if (ga != gb) return ga > gb;
    if (backgroundOf(a) != backgroundOf(b)) return backgroundOf(a) < backgroundOf(b);
    return counts[a] > counts[b];
  });
  return orders;
}

// The attribute of most of the screen's blanks, if it has any.
std::optional<std::uint8_t> commonestBlank(const Screen& screen) {
  std::array<int, 256> counts{};
  for (const Cell& cell : screen.cells) {
    if (isErasable(cell)) ++counts[cell.attr];
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  if (*most == 0) return std::nullopt;
  return static_cast<std::uint8_t>(most - counts.begin());
}

int changedRows(const Screen* shown, const Screen& wanted) {
  if (shown == nullptr) return kRows;
  int rows = 0;
  for (int row = 1; row <= kRows; ++row) rows += sameRow(*shown, wanted, row) ? 0 : 1;
  return rows;
}

enum class Clear : bool { IfShorter, Always };

std::string renderFrame(const Screen* shown, const Screen& wanted, TerminalState& terminal,
                        const TerminalStyle& style, Clear clear) {
  const bool visibilityKnown = shown != nullptr;
  const bool wasVisible = visibilityKnown && shown->cursor.visible;
  const bool visible = wanted.cursor.visible;

  FrameWriter frame(terminal, style, wanted);
  // A cursor about to disappear goes before the drawing, so it is not seen
  // running along the changed cells.
  if (!visible && (!visibilityKnown || wasVisible)) frame.append(kHideCursor);

  // Where the terminal erases in the pen's colours and the screen fills it,
  // a frame that changes much may be shorter as a clear in the commonest
  // blank followed by what differs from that.
  const int rowsChanged = changedRows(shown, wanted);
  std::optional<std::uint8_t> base;
  if (style.backgroundColourErase && style.fillsTerminal &&
      (clear == Clear::Always || rowsChanged >= kRowsWorthAClear)) {
    base = commonestBlank(wanted);
  }
  // Row by row; for a frame that changes much also the commonest
  // attributes first, each on its own, and the rest row by row; with a
  // clear first where that may pay.
  const bool changesMuch = rowsChanged >= kRowsWorthAClear;
  std::optional<PenCells> penCells;
  if (changesMuch) penCells.emplace(wanted);
  // Made only for the drawings by attribute (a std::deque takes memory
  // from the start).
  std::optional<PassRuns> passRuns;
  if (changesMuch) passRuns.emplace();
  // Rows beyond the terminal's are taken as shown already: never drawn.
  const auto withinRows = [&](Before& before) {
    for (int row = std::max(style.rows, 0) + 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) {
        before.screen.at(row, col) = wanted.at(row, col);
        before.unknown[Before::index(row, col)] = false;
        before.loose[Before::index(row, col)] = false;
      }
    }
  };
  Before known = beforeOf(shown, terminal);
  withinRows(known);
  // The first cell that is not shown as wanted: a clear may start there
  // (ED from the cursor on) rather than take the whole screen.
  std::optional<Position> firstNeeded;
  for (int row = 1; row <= kRows && base && !firstNeeded; ++row) {
    if (known.rowUnchanged(row, wanted)) continue;
    for (int col = 1; col <= kColumns && !firstNeeded; ++col) {
      if (known.needed(row, col, wanted)) firstNeeded = Position{row, col};
    }
  }
  // How the screen is cleared: all of it, or from its first cell to draw.
  enum class ClearFrom : bool { Screen, FirstNeeded };
  // The terminal once `writer` has cleared the screen in `attr`.
  const auto clearedIn = [&](std::uint8_t attr, FrameWriter* writer,
                             ClearFrom from = ClearFrom::Screen) {
    Before cleared;
    std::size_t first = 0;
    if (from == ClearFrom::FirstNeeded && firstNeeded) {
      if (writer != nullptr) writer->eraseFrom(*firstNeeded, attr);
      cleared = known;
      first = Before::index(firstNeeded->row, firstNeeded->col);
    } else if (writer != nullptr) {
      writer->eraseScreen(attr);
    }
    for (std::size_t i = first; i < static_cast<std::size_t>(kCellCount); ++i) {
      cleared.screen.cells[i] = Cell{' ', attr};
      cleared.unknown[i] = false;
      cleared.loose[i] = false;
    }
    withinRows(cleared);
    return cleared;
  };

  // A drawing by attribute: the bytes so far, and the cells still to paint.
  struct Painted {
    FrameWriter writer;
    Pending pending;
  };
  // How a drawing by attribute goes: the clear first (in the background of
  // `clearBlank`, with the colours of the shortest changes of pen around it
  // when `first` is given, else in those of `clearBlank`), then the passes.
  struct Recipe {
    std::optional<std::uint8_t> clearBlank;
    std::optional<std::uint8_t> first;
    ClearFrom from = ClearFrom::Screen;
    std::vector<std::uint8_t> order;
  };
  // Before any attribute's pass; the search only counts the bytes.
  // The cells left to paint after each clear tried (none: no clear).
  struct Cleared {
    std::optional<std::uint8_t> attr;
    ClearFrom from;
    Pending pending;
  };
  std::vector<Cleared> clears;
  const auto pendingAfter = [&](std::optional<std::uint8_t> attr, ClearFrom from) {
    for (const Cleared& c : clears) {
      if (c.attr == attr && c.from == from) return c.pending;
    }
    clears.push_back(
        {attr, from, pendingOf(attr ? clearedIn(*attr, nullptr, from) : known, wanted)});
    return clears.back().pending;
  };
  const auto begin = [&](const Recipe& recipe, bool counting) {
    Painted painted{counting ? frame.counting() : frame, {}};
    std::optional<std::uint8_t> clearAttr;
    if (const std::optional<std::uint8_t>& blank = recipe.clearBlank) {
      clearAttr =
          recipe.first ? clearPen(frame.pen(), *blank, *recipe.first, style.palette) : *blank;
      if (recipe.from == ClearFrom::FirstNeeded && firstNeeded) {
        painted.writer.eraseFrom(*firstNeeded, *clearAttr);
      } else {
        painted.writer.eraseScreen(*clearAttr);
      }
    }
    painted.pending = pendingAfter(clearAttr, recipe.from);
    return painted;
  };
  const auto paint = [&](Painted& painted, std::uint8_t attr) {
    paintAttribute(painted.writer, painted.pending, attr, wanted, *penCells, style, *passRuns);
  };

  // The shortest drawing so far: its bytes, or how to draw it again.
  std::optional<FrameWriter> best;
  std::optional<Recipe> bestRecipe;
  std::size_t bestTotal = std::numeric_limits<std::size_t>::max();
  const auto considerDrawn = [&](FrameWriter&& candidate) {
    if (candidate.size() >= bestTotal) return;
    bestTotal = candidate.size();
    best.emplace(std::move(candidate));
    bestRecipe.reset();
  };
  const auto considerCounted = [&](std::size_t size, const Recipe& recipe) {
    if (size >= bestTotal) return;
    bestTotal = size;
    bestRecipe = recipe;
    best.reset();
  };
  // With `clearBlank`, a clear first in its background.
  const auto drawAll = [&](std::optional<std::uint8_t> clearBlank) {
    FrameWriter byRow = frame;
    drawCells(byRow, clearBlank ? clearedIn(*clearBlank, &byRow) : known, wanted, style);
    considerDrawn(std::move(byRow));
    if (!changesMuch) return;
    std::size_t bestSize = std::numeric_limits<std::size_t>::max();
    // The passes of the recipe's order from its `from`th on, given up once
    // they are no shorter than the best so far.
    const auto finish = [&](Painted painted, const Recipe& recipe, std::size_t from) {
      for (std::size_t i = from; i < recipe.order.size(); ++i) {
        paint(painted, recipe.order[i]);
        if (painted.writer.size() >= bestSize) return painted.writer.size();
      }
      if (wanted.cursor.visible) painted.writer.arriveAt(positionOf(wanted.cursor));
      considerCounted(painted.writer.size(), recipe);
      return painted.writer.size();
    };
    Recipe bestOrder{clearBlank, std::nullopt, ClearFrom::Screen, {}};
    const Before start = clearBlank ? clearedIn(*clearBlank, nullptr) : known;
    const std::vector<std::vector<std::uint8_t>> orders = attributeOrders(start, wanted);
    const Painted unpainted = begin(bestOrder, true);
    for (const std::vector<std::uint8_t>& order : orders) {
      const Recipe recipe{clearBlank, std::nullopt, ClearFrom::Screen, order};
      const std::size_t size = finish(unpainted, recipe, 0);
      if (size < bestSize) {
        bestSize = size;
        bestOrder = recipe;
      }
    }
    // Then neighbours swapped while that makes the frame shorter, where the
    // attributes are few enough for that to be quick. The passes before the
    // swapped pair are those of the best order, painted once. Which cells
    // are left to paint depends only on which passes are done, not on their
    // order: once a swapped order's cursor and pen are again those of the
    // best order after as many passes, the rest is the best order's, whose
    // bytes are known.
    struct PassEnd {
      std::size_t size = 0;
      std::optional<Position> at;
      Pen pen;
    };
    std::vector<PassEnd> bestEnds;
    std::size_t bestEnd = 0;
    const auto traceBest = [&] {
      bestEnds.clear();
      Painted painted = unpainted;
      for (std::uint8_t attr : bestOrder.order) {
        paint(painted, attr);
        bestEnds.push_back({painted.writer.size(), painted.writer.at(), painted.writer.pen()});
      }
      if (wanted.cursor.visible) painted.writer.arriveAt(positionOf(wanted.cursor));
      bestEnd = painted.writer.size();
    };
    // The ends of the passes of the last order weighed, and where it ended.
    std::vector<PassEnd> ends;
    std::size_t end = 0;
    const auto finishSwapped = [&](Painted painted, const Recipe& recipe, std::size_t swap) {
      ends.assign(bestEnds.begin(), bestEnds.begin() + static_cast<std::ptrdiff_t>(swap));
      for (std::size_t i = swap; i < recipe.order.size(); ++i) {
        paint(painted, recipe.order[i]);
        if (painted.writer.size() >= bestSize) return painted.writer.size();
        ends.push_back({painted.writer.size(), painted.writer.at(), painted.writer.pen()});
        const PassEnd& same = bestEnds[i];
        if (i > swap && painted.writer.at() == same.at && painted.writer.pen() == same.pen) {
          const std::size_t shorter = same.size - painted.writer.size();  // may wrap: longer
          for (std::size_t k = i + 1; k < bestEnds.size(); ++k) {
            ends.push_back({bestEnds[k].size - shorter, bestEnds[k].at, bestEnds[k].pen});
          }
          end = bestEnd - shorter;
          considerCounted(end, recipe);
          return end;
        }
      }
      if (wanted.cursor.visible) painted.writer.arriveAt(positionOf(wanted.cursor));
      end = painted.writer.size();
      considerCounted(end, recipe);
      return end;
    };
    const int passes = bestOrder.order.size() <= kMostAttributesReordered ? kOrderPasses : 0;
    if (passes > 0) traceBest();
    for (int pass = 0; pass < passes; ++pass) {
      bool better = false;
      Painted prefix = unpainted;
      for (std::size_t i = 0; i + 1 < bestOrder.order.size(); ++i) {
        Recipe swapped = bestOrder;
        std::swap(swapped.order[i], swapped.order[i + 1]);
        const std::size_t size = finishSwapped(prefix, swapped, i);
        if (size < bestSize) {
          bestSize = size;
          bestOrder = std::move(swapped);
          better = true;
          std::swap(bestEnds, ends);
          bestEnd = end;
        }
        paint(prefix, bestOrder.order[i]);
      }
      if (!better) break;
    }
    // Last, the best order and the one of the fewest SGR bytes, each with
    // the clear's colours chosen, clearing the whole screen or from its
    // first cell to draw.
    if (clearBlank) {
      const std::vector<std::uint8_t> leastSgr =
          leastSgrOrder(orders.front(), start, wanted, frame.pen(), *clearBlank, style.palette);
      for (const std::vector<std::uint8_t>* order : {&std::as_const(bestOrder.order), &leastSgr}) {
        if (order->empty()) continue;
        for (ClearFrom from : {ClearFrom::Screen, ClearFrom::FirstNeeded}) {
          const Recipe recipe{clearBlank, order->front(), from, *order};
          bestSize = std::min(bestSize, finish(begin(recipe, true), recipe, 0));
        }
      }
    }
  };
  if (clear == Clear::IfShorter || !base) drawAll(std::nullopt);
  if (base) drawAll(base);
  if (bestRecipe) {
    // The shortest was only counted: drawn again, keeping the bytes.
    Painted painted = begin(*bestRecipe, false);
    for (std::uint8_t attr : bestRecipe->order) paint(painted, attr);
    if (wanted.cursor.visible) painted.writer.arriveAt(positionOf(wanted.cursor));
    best.emplace(std::move(painted.writer));
  }
  if (visible && (!visibilityKnown || !wasVisible)) best->append(kShowCursor);
  terminal = best->state();
  return best->take();
}

}  // namespace

std::string render(const Screen* shown, const Screen& wanted, TerminalState& terminal,
                   const TerminalStyle& style) {
  if (style.palette == Palette::Mono) {
    const Screen monoWanted = monoScreen(wanted);
    std::optional<Screen> monoShown;
    if (shown != nullptr) monoShown = monoScreen(*shown);
    return renderFrame(monoShown ? &*monoShown : nullptr, monoWanted, terminal, style,
                       Clear::IfShorter);
  }
  return renderFrame(shown, wanted, terminal, style, Clear::IfShorter);
}

std::string renderCleared(const Screen& wanted, TerminalState& terminal,
                          const TerminalStyle& style) {
  if (style.palette == Palette::Mono) {
    return renderFrame(nullptr, monoScreen(wanted), terminal, style, Clear::Always);
  }
  return renderFrame(nullptr, wanted, terminal, style, Clear::Always);
}

std::uint8_t monoAttribute(std::uint8_t attr) {
  const MonoLook look = monoLookOf(attr);
  const int intensity = look.intensity == MonoLook::Intensity::Bold  ? kMonoBold
                        : look.intensity == MonoLook::Intensity::Dim ? kMonoDim
                                                                     : kMonoNormal;
  return attributeOf(intensity + (look.blink ? kBlinkingForeground : 0),
                     look.reverse ? kMonoReversed : colour::kBlack);
}

Screen monoScreen(const Screen& screen) {
  Screen mono = screen;
  for (Cell& cell : mono.cells) {
    if (monoLookOf(cell.attr).blank) cell.ch = ' ';
    cell.attr = monoAttribute(cell.attr);
  }
  return mono;
}

bool sameRow(const Screen& a, const Screen& b, int row) {
  // A cell is its two bytes and nothing else, so a row compares as memory.
  static_assert(std::has_unique_object_representations_v<Cell>);
  return std::memcmp(&a.at(row, 1), &b.at(row, 1), kColumns * sizeof(Cell)) == 0;
}

TerminalState::Position positionOf(const Cursor& cursor) {
  return {std::clamp(cursor.row, 1, kRows), std::clamp(cursor.col, 1, kColumns)};
}

std::string sgrOf(std::uint8_t attr, Palette palette) {
  std::string s;
  appendPenChange(s, std::nullopt, attr, palette);
  return s;
}

void appendGlyph(std::string& out, std::uint8_t code, Charset charset) {
  constexpr std::uint8_t kFirstBeyondAscii = 0x80;
  if (charset == Charset::Utf8) {
    cp437::appendUtf8(out, cp437::glyph(code));
  } else if (code == 0) {
    out += ' ';
  } else if (charset == Charset::Ascii && code >= kFirstBeyondAscii) {
    out += kControlCodeStandIn;
  } else if (isControlCode(code)) {
    out += kControlCodeStandIn;
  } else {
    out += static_cast<char>(code);
  }
}

}  // namespace console
