#include "bench/menu_frames.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/console.hpp"
#include "console/render.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"

namespace bench {
namespace {

// Keeps every presented screen that differs from the one before it.
class RecordingHost : public testing_support::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;

  void present(const console::Screen& screen) override {
    ScriptedHost::present(screen);
    if (screens.empty() || !(screens.back() == screen)) screens.push_back(screen);
  }

  std::vector<console::Screen> screens;
};

// The menu presents the drawn menu once before its first sweep step.
constexpr std::size_t kFirstCompleteIndex = 1;
// Far enough into the sweep that the blanks carry the title's colour, and
// short of the leftward phase's end at column 7 (the sweep starts at 20).
constexpr std::size_t kSteadyIndex = 8;
constexpr int kRecordedSteps = 500;

std::size_t digits(int n) {
  return std::to_string(n).size();
}

// CSI n G; the count 1 may be left out.
std::size_t columnMove(int col) {
  return 3 + (col == 1 ? 0 : digits(col));
}

// CSI r ; c H.
std::size_t positionMove(int row, int col) {
  return 4 + digits(row) + digits(col);
}

// CSI n C.
std::size_t forwardMove(int count) {
  return 3 + (count == 1 ? 0 : digits(count));
}

std::size_t glyphBytes(const console::Cell& cell, console::Charset charset) {
  std::string s;
  console::appendGlyph(s, cell.ch, charset);
  return s.size();
}

}  // namespace

std::vector<console::Screen> menuScreens(int sweepSteps) {
  RecordingHost host({testing_support::Idle{sweepSteps}, console::Key::escape()});
  host.throwWhenExhausted = true;
  console::Console con(host);
  int titleColumn = menu::kFirstTitleColumn;
  if (menu::runMenu(con, true, titleColumn) != menu::MenuChoice::Quit) {
    throw std::runtime_error("the menu did not end on Escape");
  }
  return std::move(host.screens);
}

MenuFrames menuFrames() {
  std::vector<console::Screen> screens = menuScreens(kRecordedSteps);
  if (screens.size() <= kSteadyIndex + 1) throw std::runtime_error("too few menu screens");
  MenuFrames frames;
  frames.firstComplete = screens[kFirstCompleteIndex];
  frames.steadyBefore = screens[kSteadyIndex];
  frames.steadyAfter = screens[kSteadyIndex + 1];
  frames.sweep.assign(screens.begin() + kFirstCompleteIndex, screens.end());
  return frames;
}

std::size_t leastBytes(const console::Screen& before, const console::Screen& after,
                       const console::TerminalStyle& style) {
  std::size_t total = 0;
  std::optional<std::uint8_t> pen;
  bool firstRow = true;
  for (int row = 1; row <= console::kRows; ++row) {
    int first = 0;
    int last = 0;
    for (int col = 1; col <= console::kColumns; ++col) {
      if (before.at(row, col) == after.at(row, col)) continue;
      if (first == 0) first = col;
      last = col;
    }
    if (first == 0) continue;
    total += firstRow ? columnMove(first) : positionMove(row, first);
    firstRow = false;
    if (!pen) pen = after.at(row, first).attr;

    int gap = 0;  // unchanged cells since the last changed one
    std::size_t gapGlyphs = 0;
    bool gapInPen = true;
    for (int col = first; col <= last; ++col) {
      const console::Cell& cell = after.at(row, col);
      if (before.at(row, col) == cell) {
        ++gap;
        gapGlyphs += glyphBytes(cell, style.charset);
        gapInPen = gapInPen && cell.attr == *pen;
        continue;
      }
      if (gap > 0) total += gapInPen ? std::min(gapGlyphs, forwardMove(gap)) : forwardMove(gap);
      gap = 0;
      gapGlyphs = 0;
      gapInPen = true;
      if (cell.attr != *pen) {
        total += console::sgrOf(cell.attr, style.palette).size();
        pen = cell.attr;
      }
      total += glyphBytes(cell, style.charset);
    }
  }
  return total;
}

}  // namespace bench
