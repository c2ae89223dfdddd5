#include "console/render.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/cp437.hpp"

namespace console {
namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kCarriageReturn = "\r";

// Gaps between two changed cells are crossed by writing the unchanged cells
// again only when they are this short; longer ones always take a move.
constexpr int kMaxRewrittenGap = 8;

struct Position {
  int row = 1;
  int col = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

Position clamped(const Cursor& cursor) {
  return {std::clamp(cursor.row, 1, kRows), std::clamp(cursor.col, 1, kColumns)};
}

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

std::string glyphOf(const Cell& cell) {
  std::string s;
  cp437::appendUtf8(s, cp437::glyph(cell.ch));
  return s;
}

class FrameWriter {
 public:
  FrameWriter(const Screen* shown, const Screen& wanted) : shown_(shown), wanted_(wanted) {
    if (shown_ != nullptr) at_ = clamped(shown_->cursor);
  }

  void paintCell(Position p) {
    const Cell& cell = wanted_.at(p.row, p.col);
    moveTo(p);
    if (pen_ != cell.attr) {
      out_ += sgrOf(cell.attr);
      pen_ = cell.attr;
    }
    out_ += glyphOf(cell);
    at_ = Position{p.row, std::min(p.col + 1, kColumns)};
  }

  void moveTo(Position to) {
    if (at_ == to) return;
    out_ += cheapestMove(to);
    at_ = to;
  }

  std::string take() { return std::move(out_); }
  void append(std::string_view bytes) { out_ += bytes; }

 private:
  std::string cheapestMove(Position to) const {
    std::string best = cursorPosition(to);
    if (!at_) return best;
    auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    const Position from = *at_;
    if (from.row == to.row) {
      consider(csiCount(to.col, 'G'));
      if (to.col == 1) consider(std::string{kCarriageReturn});
      if (to.col > from.col) {
        consider(csiCount(to.col - from.col, 'C'));
        if (auto gap = rewrittenGap(from, to)) consider(*gap);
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
  // carry the current pen.
  std::optional<std::string> rewrittenGap(Position from, Position to) const {
    if (!pen_ || to.col - from.col > kMaxRewrittenGap) return std::nullopt;
    std::string s;
    for (int col = from.col; col < to.col; ++col) {
      const Cell& cell = wanted_.at(from.row, col);
      if (cell.attr != *pen_) return std::nullopt;
      s += glyphOf(cell);
    }
    return s;
  }

  const Screen* shown_;
  const Screen& wanted_;
  std::optional<Position> at_;
  std::optional<std::uint8_t> pen_;
  std::string out_;
};

}  // namespace

std::string sgrOf(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string s{kCsi};
  s += "0;";
  s += number((fg < 8 ? 30 : 90) + kPcToAnsi[fg & 7]);
  s += ';';
  s += number(40 + kPcToAnsi[bg]);
  if (attr & kAttrBlink) s += ";5";
  s += 'm';
  return s;
}

std::string render(const Screen* shown, const Screen& wanted) {
  FrameWriter frame(shown, wanted);
  const bool visibilityKnown = shown != nullptr;
  const bool wasVisible = visibilityKnown && shown->cursor.visible;
  const bool visible = wanted.cursor.visible;

  // A cursor about to disappear goes before the drawing, so it is not seen
  // running along the changed cells.
  if (!visible && (!visibilityKnown || wasVisible)) frame.append(kHideCursor);

  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (shown != nullptr && shown->at(row, col) == wanted.at(row, col)) continue;
      frame.paintCell({row, col});
    }
  }

  frame.moveTo(clamped(wanted.cursor));
  if (visible && (!visibilityKnown || !wasVisible)) frame.append(kShowCursor);
  return frame.take();
}

}  // namespace console
