#include "bench/menu_frames.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/render.hpp"
#include "forms/form.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"
#include "support/unused_file_system.hpp"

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

QuestionFrames questionFrames() {
  // The menu drops the key it finds waiting when it is drawn.
  RecordingHost host({console::Key::character('x'), console::Key::down(), console::Key::enter()});
  host.throwWhenExhausted = true;
  console::Console con(host);
  int titleColumn = menu::kFirstTitleColumn;
  if (menu::runMenu(con, true, titleColumn) != menu::MenuChoice::Courier) {
    throw std::runtime_error("the menu did not choose the Courier form");
  }
  forms::FormTables tables;
  testing_support::UnusedFileSystem files;
  try {
    forms::runForm(con, forms::FormKind::Courier, tables, titleColumn, files);
  } catch (const testing_support::ScriptExhausted&) {
    // The form waits for the handle: its first question is shown.
  }
  if (host.screens.size() < 2) throw std::runtime_error("no question screen");
  return {host.screens[host.screens.size() - 2], host.screens.back()};
}

namespace {

bool isBlank(const console::Cell& cell) {
  return console::cp437::glyph(cell.ch) == U' ' && !cell.blinks();
}

bool looksSame(const console::Cell& a, const console::Cell& b) {
  if (isBlank(a) && isBlank(b)) return a.background() == b.background();
  return a == b;
}

// The bytes of the SGR parameter that sets a colour: "3x", "9x" or "4x"
// among the ANSI colours; 38;2;r;g;b or 48;2;r;g;b in direct colour, the
// only form that gives the CGA colours exactly.
std::size_t colourParameterBytes(int colour, console::Palette palette) {
  if (palette == console::Palette::Ansi) return 2;
  const console::Rgb& rgb = console::kCgaPalette[static_cast<std::size_t>(colour)];
  return 5 + std::to_string(rgb.red).size() + 1 + std::to_string(rgb.green).size() + 1 +
         std::to_string(rgb.blue).size();
}

}  // namespace

std::size_t lowerBound(const console::Screen* before, const console::Screen& after,
                       const console::TerminalStyle& style) {
  std::size_t total = 0;
  std::array<bool, 256> attrs{};
  std::array<bool, 8> blankBackgrounds{};
  bool blanks = false;
  int rows = 0;
  for (int row = 1; row <= console::kRows; ++row) {
    bool printed = false;
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell& cell = after.at(row, col);
      if (before != nullptr && looksSame(before->at(row, col), cell)) continue;
      if (isBlank(cell)) {
        blanks = true;
        blankBackgrounds[static_cast<std::size_t>(cell.background())] = true;
        continue;
      }
      total += glyphBytes(cell, style.charset);
      attrs[cell.attr] = true;
      printed = true;
    }
    rows += printed ? 1 : 0;
  }
  // One SGR per attribute (ESC [ and m), and each colour among them set at
  // least once.
  std::array<bool, 16> foregrounds{};
  std::array<bool, 8> backgrounds = blankBackgrounds;
  for (int attr = 0; attr < 256; ++attr) {
    if (!attrs[static_cast<std::size_t>(attr)]) continue;
    total += 3;
    foregrounds[static_cast<std::size_t>(console::foregroundOf(static_cast<std::uint8_t>(attr)))] =
        true;
    backgrounds[static_cast<std::size_t>(console::backgroundOf(static_cast<std::uint8_t>(attr)))] =
        true;
  }
  for (int fg = 0; fg < 16; ++fg) {
    if (foregrounds[static_cast<std::size_t>(fg)]) total += colourParameterBytes(fg, style.palette);
  }
  for (int bg = 0; bg < 8; ++bg) {
    if (backgrounds[static_cast<std::size_t>(bg)]) total += colourParameterBytes(bg, style.palette);
  }
  if (blanks) total += 3;
  if (rows > 1) total += static_cast<std::size_t>(rows - 1);
  const bool visibilityChanges =
      before == nullptr || before->cursor.visible != after.cursor.visible;
  if (visibilityChanges) total += console::kShowCursor.size();
  return total;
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
