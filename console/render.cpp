#include "console/render.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "console/colour.hpp"
#include "console/cp437.hpp"

namespace console {
namespace {

constexpr std::string_view kCarriageReturn = "\r";
constexpr char kEraseCharacters = 'X';  // ECH: blanks in the pen, the cursor stays

// SGR's direct-colour forms: 38;2;r;g;b for the foreground, 48;2;r;g;b for
// the background.
constexpr int kDirectForeground = 38;
constexpr int kDirectBackground = 48;
constexpr int kDirectRgb = 2;

using Position = TerminalState::Position;

std::string number(int n) {
  return std::to_string(n);
}

// A CSI with one parameter, left out when it is the default 1.
std::string csiCount(int n, char final) {
  std::string s{kCsi};
  if (n != 1) s += number(n);
  s += final;
  return s;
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

// A cell that shows nothing but its background, which an erase in its
// attribute gives as well. Blinking ones are always written: terminals
// differ in whether an erased cell takes the blink.
bool isErasable(const Cell& cell) {
  return cp437::glyph(cell.ch) == U' ' && !cell.blinks();
}

class FrameWriter {
 public:
  FrameWriter(const Screen* shown, const Screen& wanted, const TerminalState& terminal,
              const TerminalStyle& style)
      : shown_(shown), wanted_(wanted), style_(style), at_(terminal.cursor), pen_(terminal.pen) {}

  bool changed(int row, int col) const {
    return shown_ == nullptr || !(shown_->at(row, col) == wanted_.at(row, col));
  }

  void paintCell(Position p) {
    const Cell& cell = wanted_.at(p.row, p.col);
    moveTo(p);
    usePen(cell.attr);
    appendGlyph(out_, cell.ch, style_.charset);
    at_ = Position{p.row, std::min(p.col + 1, kColumns)};
  }

  // The run of blanks from the changed cell `start` on, in its attribute,
  // up to the last changed one among them: how many cells it spans and
  // whether erasing them is shorter than writing them, the move to the
  // row's next change counted both ways. Only a terminal that erases in the
  // pen's background may erase them: elsewhere the erase leaves its default
  // background, holes in a coloured area.
  struct BlankRun {
    int cells = 0;
    bool erase = false;
  };

  BlankRun blankRun(Position start) const {
    const Cell& first = wanted_.at(start.row, start.col);
    if (!isErasable(first)) return {};
    if (!style_.backgroundColourErase) return {1, false};
    int end = start.col;  // after the last changed blank
    int col = start.col;
    for (; col <= kColumns; ++col) {
      const Cell& cell = wanted_.at(start.row, col);
      if (!isErasable(cell) || cell.attr != first.attr) break;
      if (changed(start.row, col)) end = col + 1;
    }
    while (col <= kColumns && !changed(start.row, col)) ++col;

    const int cells = end - start.col;
    std::size_t written = static_cast<std::size_t>(cells);  // a blank is one byte
    std::size_t erased = csiCount(cells, kEraseCharacters).size();
    if (col <= kColumns) {
      const Position next{start.row, col};
      written +=
          cheapestMove(Position{start.row, std::min(end, kColumns)}, next, first.attr).size();
      erased += cheapestMove(start, next, first.attr).size();
    }
    return {cells, erased < written};
  }

  void eraseCells(Position start, int count) {
    moveTo(start);
    usePen(wanted_.at(start.row, start.col).attr);
    out_ += csiCount(count, kEraseCharacters);
  }

  void moveTo(Position to) {
    if (at_ == to) return;
    out_ += cheapestMove(at_, to, pen_);
    at_ = to;
  }

  void append(std::string_view bytes) { out_ += bytes; }
  TerminalState state() const { return {at_, pen_}; }
  std::string take() { return std::move(out_); }

 private:
  void usePen(std::uint8_t attr) {
    if (pen_ == attr) return;
    out_ += sgrOf(attr, style_.palette);
    pen_ = attr;
  }

  std::string cheapestMove(std::optional<Position> at, Position to,
                           std::optional<std::uint8_t> pen) const {
    if (at == to) return {};
    std::string best = cursorPosition(to);
    if (!at) return best;
    auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    const Position from = *at;
    if (from.row == to.row) {
      consider(csiCount(to.col, 'G'));
      if (to.col == 1) consider(std::string{kCarriageReturn});
      if (to.col > from.col) {
        consider(csiCount(to.col - from.col, 'C'));
        if (auto gap = rewrittenGap(from, to, pen)) consider(*gap);
      } else {
        consider(csiCount(from.col - to.col, 'D'));
      }
    } else if (from.col == to.col) {
      consider(to.row > from.row ? csiCount(to.row - from.row, 'B')
                                 : csiCount(from.row - to.row, 'A'));
    }
    return best;
  }

  // The unchanged cells from `from` up to `to`, written again, when they all
  // carry the pen.
  std::optional<std::string> rewrittenGap(Position from, Position to,
                                          std::optional<std::uint8_t> pen) const {
    if (!pen || to.col - from.col > kMaxRewrittenGap) return std::nullopt;
    std::string s;
    for (int col = from.col; col < to.col; ++col) {
      const Cell& cell = wanted_.at(from.row, col);
      if (cell.attr != *pen) return std::nullopt;
      appendGlyph(s, cell.ch, style_.charset);
    }
    return s;
  }

  const Screen* shown_;
  const Screen& wanted_;
  const TerminalStyle& style_;
  std::optional<Position> at_;
  std::optional<std::uint8_t> pen_;
  std::string out_;
};

}  // namespace

std::string render(const Screen* shown, const Screen& wanted, TerminalState& terminal,
                   const TerminalStyle& style) {
  FrameWriter frame(shown, wanted, terminal, style);
  const bool visibilityKnown = shown != nullptr;
  const bool wasVisible = visibilityKnown && shown->cursor.visible;
  const bool visible = wanted.cursor.visible;

  // A cursor about to disappear goes before the drawing, so it is not seen
  // running along the changed cells.
  if (!visible && (!visibilityKnown || wasVisible)) frame.append(kHideCursor);

  for (int row = 1; row <= kRows; ++row) {
    if (shown != nullptr && sameRow(*shown, wanted, row)) continue;
    int writtenUntil = 0;  // blanks up to here were found shorter written
    for (int col = 1; col <= kColumns; ++col) {
      if (!frame.changed(row, col)) continue;
      if (col >= writtenUntil) {
        const FrameWriter::BlankRun run = frame.blankRun({row, col});
        if (run.erase) {
          frame.eraseCells({row, col}, run.cells);
          col += run.cells - 1;
          continue;
        }
        writtenUntil = col + run.cells;
      }
      frame.paintCell({row, col});
    }
  }

  if (visible) frame.moveTo(positionOf(wanted.cursor));
  if (visible && (!visibilityKnown || !wasVisible)) frame.append(kShowCursor);
  terminal = frame.state();
  return frame.take();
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
  const int fg = foregroundOf(attr);
  const int bg = backgroundOf(attr);
  std::string s{kCsi};
  s += "0;";
  if (palette == Palette::Cga) {
    appendDirectColour(s, kDirectForeground, fg);
    s += ';';
    appendDirectColour(s, kDirectBackground, bg);
  } else {
    s += number((fg < 8 ? 30 : 90) + kPcToAnsi[fg & 7]);
    s += ';';
    s += number(40 + kPcToAnsi[bg]);
  }
  if (blinksIn(attr)) s += ";5";
  s += 'm';
  return s;
}

void appendGlyph(std::string& out, std::uint8_t code, Charset charset) {
  if (charset == Charset::Utf8) {
    cp437::appendUtf8(out, cp437::glyph(code));
  } else if (code == 0) {
    out += ' ';
  } else if (isControlCode(code)) {
    out += kControlCodeStandIn;
  } else {
    out += static_cast<char>(code);
  }
}

}  // namespace console
