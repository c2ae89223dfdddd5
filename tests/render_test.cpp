#include "console/render.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/terminal_frames.hpp"
#include "images/image.hpp"
#include "support/scripted_host.hpp"
#include "support/vterm_screen.hpp"

namespace {

using console::Cell;
using console::Charset;
using console::kColumns;
using console::kRows;
using console::Palette;
using console::render;
using console::Screen;
using console::TerminalStyle;
using testing_support::hasColoursOf;
using testing_support::kCgaRgb;
using testing_support::VtermScreen;

// Every style a terminal may be drawn in, with a readable name.
struct NamedStyle {
  const char* name;
  TerminalStyle style;
};
const std::vector<NamedStyle> kStyles = {
    {"ansi utf-8 bce", {true, Palette::Ansi, Charset::Utf8}},
    {"ansi utf-8 no bce", {false, Palette::Ansi, Charset::Utf8}},
    {"cga utf-8 bce", {true, Palette::Cga, Charset::Utf8}},
    {"cga utf-8 no bce", {false, Palette::Cga, Charset::Utf8}},
    {"ansi cp437 bce", {true, Palette::Ansi, Charset::Cp437}},
    {"ansi cp437 no bce", {false, Palette::Ansi, Charset::Cp437}},
    {"cga cp437 bce", {true, Palette::Cga, Charset::Cp437}},
    {"cga cp437 no bce", {false, Palette::Cga, Charset::Cp437}},
    {"mono utf-8 bce", {true, Palette::Mono, Charset::Utf8}},
    {"mono utf-8 no bce", {false, Palette::Mono, Charset::Utf8}},
    {"mono cp437 bce", {true, Palette::Mono, Charset::Cp437}},
    {"mono cp437 no bce", {false, Palette::Mono, Charset::Cp437}},
};

// The frame with each SGR 2 (faint) as SGR 3 (italic), which libvterm
// keeps: so the emulator shows where the frame asks for dim.
std::string faintAsItalic(std::string_view frame) {
  std::string out;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != '\x1b' || i + 1 >= frame.size() || frame[i + 1] != '[') {
      out += frame[i];
      continue;
    }
    std::size_t end = i + 2;
    while (end < frame.size() && !(frame[end] >= 0x40 && frame[end] <= 0x7E)) ++end;
    if (end >= frame.size() || frame[end] != 'm') {
      out.append(frame.substr(i, end - i + 1));
      i = end;
      continue;
    }
    std::string_view parameters = frame.substr(i + 2, end - i - 2);
    out += "\x1b[";
    std::size_t at = 0;
    while (at <= parameters.size()) {
      const std::size_t semicolon = std::min(parameters.find(';', at), parameters.size());
      const std::string_view p = parameters.substr(at, semicolon - at);
      out += p == "2" ? std::string_view("3") : p;
      if (semicolon < parameters.size()) out += ';';
      at = semicolon + 1;
    }
    out += 'm';
    i = end;
  }
  return out;
}
constexpr TerminalStyle kWithBce{true, Palette::Ansi, Charset::Utf8};

// An emulator fed as the host feeds its terminal: the session's start, a
// full repaint, then every further screen rendered from the one before with
// the cursor and pen the last frame left. Bytes in CP437 are turned into
// UTF-8 on the way in, as a CP437 terminal would show them.
class Drawn {
 public:
  explicit Drawn(TerminalStyle style = {}, int rows = kRows, int columns = kColumns)
      : style_(style), term_(rows, columns) {}

  // Bytes from elsewhere, ahead of the program's.
  void feedRaw(std::string_view bytes) { term_.feed(bytes); }

  const std::string& show(const Screen& screen) {
    if (shown_) {
      frame_ = render(&*shown_, screen, state_, style_);
    } else {
      frame_ = console::sessionStart() + console::fullRepaint(screen, state_, style_);
    }
    const std::string fed = style_.palette == Palette::Mono ? faintAsItalic(frame_) : frame_;
    term_.feed(style_.charset == Charset::Cp437 ? testing_support::utf8FromCp437(fed) : fed);
    shown_ = screen;
    return frame_;
  }

  const VtermScreen& term() const { return term_; }
  const TerminalStyle& style() const { return style_; }
  console::TerminalState& state() { return state_; }

 private:
  TerminalStyle style_;
  VtermScreen term_;
  console::TerminalState state_;
  std::optional<Screen> shown_;
  std::string frame_;
};

// Every code and every attribute, in short runs of equal attributes.
Screen patternScreen() {
  Screen s;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const int i = (row - 1) * kColumns + (col - 1);
      s.at(row, col) = Cell{static_cast<std::uint8_t>(i % 256),
                            static_cast<std::uint8_t>((i / 3 * 37 + i / 256) % 256)};
    }
  }
  s.cursor = {7, 33, true};
  return s;
}

// A menu-like screen: a light gray bar on row 12 with a dark gray title.
Screen menuLikeScreen(int titleColumn) {
  Screen s;
  for (auto& cell : s.cells) cell = Cell{' ', 0x0F};
  for (int col = 3; col <= 77; ++col) s.at(12, col) = Cell{0xDB, 0x07};
  for (int col = 6; col <= 72; ++col) s.at(12, col) = Cell{' ', 0x78};
  const std::string title = "Z\xEEPHRION App Generator  ";
  for (std::size_t i = 0; i < title.size(); ++i) {
    s.at(12, titleColumn + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(title[i]), static_cast<std::uint8_t>(0x78)};
  }
  s.at(16, 25) = Cell{'C', 0x1F};
  s.cursor = {13, 1, false};
  return s;
}

// The glyph a terminal in `charset` shows for `code`: a CP437 terminal gets
// a stand-in for the codes it would take for controls, the C0 ones, DEL
// and the cent sign, which the Linux console takes for CSI.
char32_t shownGlyph(std::uint8_t code, Charset charset) {
  if (charset == Charset::Cp437 && code != 0 && (code < 0x20 || code == 0x7F || code == 0x9B)) {
    return U'?';
  }
  return console::cp437::glyph(code);
}

// Whether the emulator's cell shows `cell` as its attribute looks without
// colour: the terminal's own colours, the glyph (a blank for invisible
// text), bold, dim (fed as italic), reverse and blink as monoLookOf()
// says; a blank only whether it is reversed.
bool showsMonoLook(const VtermScreen& term, int row, int col, const Cell& cell, Charset charset) {
  const console::MonoLook look = console::monoLookOf(cell.attr);
  const char32_t glyph = look.blank ? U' ' : shownGlyph(cell.ch, charset);
  if (term.glyph(row, col) != glyph || !term.hasDefaultColours(row, col)) return false;
  const VtermScreen::Attributes shown = term.attributes(row, col);
  if (glyph == U' ' && !look.blink) return shown.reverse == look.reverse;
  return shown == VtermScreen::Attributes{look.intensity == console::MonoLook::Intensity::Bold,
                                          look.intensity == console::MonoLook::Intensity::Dim,
                                          look.blink, look.reverse};
}

// Compares every cell of the emulator with the grid, and the cursor: a
// hidden one may stand anywhere, since the host leaves it where drawing
// ended. A blank that does not blink shows only its background, so only
// that is compared, except under a shown cursor, which may take its colour
// from the cell's foreground.
void expectShows(const Drawn& drawn, const Screen& s) {
  const VtermScreen& term = drawn.term();
  const TerminalStyle& style = drawn.style();
  int mismatches = 0;
  for (int row = 1; row <= style.rows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const Cell cell = s.at(row, col);
      if (style.palette == Palette::Mono) {
        if (!showsMonoLook(term, row, col, cell, style.charset) && ++mismatches <= 5) {
          ADD_FAILURE() << "cell " << row << "," << col << " code 0x" << std::hex << int{cell.ch}
                        << " attr 0x" << int{cell.attr} << ": not its look without colour";
        }
        continue;
      }
      const bool glyphOk = term.glyph(row, col) == shownGlyph(cell.ch, style.charset);
      const bool underCursor = s.cursor.visible && s.cursor.row == row && s.cursor.col == col;
      const bool blank = console::cp437::glyph(cell.ch) == U' ' && !cell.blinks() && !underCursor;
      const bool coloursOk =
          blank ? testing_support::hasBackgroundOf(term, row, col, cell.attr, style.palette)
                : hasColoursOf(term, row, col, cell.attr, style.palette);
      if ((!glyphOk || !coloursOk) && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << row << "," << col << " code 0x" << std::hex << int{cell.ch}
                      << " attr 0x" << int{cell.attr} << (glyphOk ? "" : ": wrong glyph")
                      << (coloursOk ? "" : ": wrong colours");
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  if (s.cursor.visible) {
    EXPECT_EQ(term.cursor(), s.cursor);
  } else {
    EXPECT_FALSE(term.cursor().visible);
  }
}

void fill(Screen& s, int row, int first, int last, Cell cell) {
  for (int col = first; col <= last; ++col) s.at(row, col) = cell;
}

TEST(Render, FullFramePaintsEveryCellOverAnyContent) {
  for (const NamedStyle& style : kStyles) {
    SCOPED_TRACE(style.name);
    Drawn drawn(style.style);
    // Leftovers of whatever ran before, in other colours, cursor elsewhere.
    drawn.feedRaw("\x1b[1;31;44mgarbage\x1b[20;70Hmore\x1b[7m");
    const Screen s = patternScreen();
    drawn.show(s);
    expectShows(drawn, s);
  }
}

// A frame taken apart: its control sequences (ESC [ parameters final) and
// the bytes between them.
struct FrameParts {
  std::vector<std::string> sequences;
  std::string text;
};

FrameParts partsOf(std::string_view frame) {
  FrameParts parts;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] != '\x1b' || i + 1 >= frame.size() || frame[i + 1] != '[') {
      parts.text += frame[i];
      continue;
    }
    std::size_t end = i + 2;
    while (end < frame.size() && !(frame[end] >= 0x40 && frame[end] <= 0x7E)) ++end;
    parts.sequences.emplace_back(frame.substr(i + 2, end - i - 1));
    i = end;
  }
  return parts;
}

std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers;
  for (std::size_t at = 0; at <= parameters.size();) {
    std::size_t semicolon = std::min(parameters.find(';', at), parameters.size());
    numbers.push_back(std::stoi(std::string(parameters.substr(at, semicolon - at))));
    at = semicolon + 1;
  }
  return numbers;
}

// The pen as a stream of SGR sequences leaves it: colours as they are
// sent (ANSI codes, or 0xRRGGBB in direct colour), -1 for the terminal's
// default.
struct SgrPen {
  long foreground = -1;
  long background = -1;
  bool blink = false;
  friend bool operator==(const SgrPen&, const SgrPen&) = default;
};

// Applies one SGR's parameters to `pen`. Fails the test where a parameter
// is not one a PC attribute needs (reset, blink, the 16 foregrounds and 8
// backgrounds of `palette`), where a reset comes after other parameters,
// and where a parameter sets what the pen already has: only what changes
// is sent, after a reset where something must be cleared.
void applySgr(SgrPen& pen, std::string_view parameters, Palette palette) {
  const std::vector<int> numbers = numbersOf(parameters);
  const SgrPen before = pen;
  bool reset = false;
  auto in = [](int n, int low, int high) { return n >= low && n <= high; };
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      EXPECT_EQ(i, 0u) << "a reset after other parameters: " << parameters;
      pen = {};
      reset = true;
      continue;
    }
    if (n == 5) {
      EXPECT_TRUE(reset || !pen.blink) << "blink set again: " << parameters;
      pen.blink = true;
      continue;
    }
    long* colour = nullptr;
    long value = 0;
    if (palette == Palette::Mono && (n == 1 || n == 2 || n == 7)) {
      // Bold or dim stand for a foreground, reverse for a background.
      colour = n == 7 ? &pen.background : &pen.foreground;
      value = n;
    } else if (palette == Palette::Ansi && (in(n, 30, 37) || in(n, 90, 97))) {
      colour = &pen.foreground;
      value = n;
    } else if (palette == Palette::Ansi && in(n, 40, 47)) {
      colour = &pen.background;
      value = n;
    } else if (palette == Palette::Cga && (n == 38 || n == 48) && i + 4 < numbers.size() &&
               numbers[i + 1] == 2) {
      const std::uint32_t rgb = (static_cast<std::uint32_t>(numbers[i + 2]) << 16) |
                                (static_cast<std::uint32_t>(numbers[i + 3]) << 8) |
                                static_cast<std::uint32_t>(numbers[i + 4]);
      const int colours = n == 38 ? 16 : 8;
      EXPECT_NE(std::find(kCgaRgb.begin(), kCgaRgb.begin() + colours, rgb),
                kCgaRgb.begin() + colours)
          << "not a CGA colour: " << parameters;
      colour = n == 38 ? &pen.foreground : &pen.background;
      value = rgb;
      i += 4;
    } else {
      ADD_FAILURE() << "parameter " << n << " in " << parameters;
      continue;
    }
    EXPECT_TRUE(reset || *colour != value) << "a colour the pen has: " << parameters;
    *colour = value;
  }
  EXPECT_FALSE(pen == before && !reset) << "an SGR that changes nothing: " << parameters;
}

// The moves a frame may make with single bytes.
bool isMoveControl(unsigned char c) {
  return c == '\r' || c == '\n' || c == '\b';
}

TEST(Render, FullFrameSendsNoRawControlByteAndOnlyChangedSgr) {
  for (const NamedStyle& style : kStyles) {
    SCOPED_TRACE(style.name);
    // Without colour, attributes of one look are one.
    std::set<std::uint8_t> attributes;
    for (const Cell& cell : patternScreen().cells) {
      attributes.insert(style.style.palette == Palette::Mono ? console::monoAttribute(cell.attr)
                                                             : cell.attr);
    }
    const int distinctAttributes = static_cast<int>(attributes.size());
    console::TerminalState terminal;
    const std::string frame = console::fullRepaint(patternScreen(), terminal, style.style);
    const FrameParts parts = partsOf(frame);
    for (unsigned char c : parts.text) {
      EXPECT_FALSE((c < 0x20 && !isMoveControl(c)) || c == 0x7F)
          << "raw byte 0x" << std::hex << int{c};
      // In UTF-8 the byte continues a character; alone it is a CSI.
      if (style.style.charset == Charset::Cp437) {
        EXPECT_NE(c, 0x9B) << "a one-byte CSI";
      }
    }
    int sgrs = 0;
    SgrPen pen;
    for (const std::string& seq : parts.sequences) {
      if (seq.back() != 'm') continue;
      ++sgrs;
      applySgr(pen, std::string_view(seq).substr(0, seq.size() - 1), style.style.palette);
    }
    EXPECT_GE(sgrs, distinctAttributes) << "every attribute of the pattern needs its colours";
  }
}

// Whether `frame` erases anything (ECH, EL, ED) other than right after a
// reset of the pen, that is in the terminal's own colours.
bool erasesInAColour(std::string_view frame) {
  const FrameParts parts = partsOf(frame);
  bool penReset = false;
  for (const std::string& seq : parts.sequences) {
    const char final = seq.back();
    if ((final == 'X' || final == 'K' || final == 'J') && !penReset) return true;
    if (final == 'm') penReset = seq == "0m";
  }
  return false;
}

TEST(Render, ChangesShowTheWantedScreen) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> change;
  };
  const std::vector<Case> cases = {
      {"title sweeps one column left", [](Screen& s) { s = menuLikeScreen(19); }},
      {"one cell",
       [](Screen& s) {
         s.at(10, 40) = Cell{'x', 0x4E};
       }},
      {"last column, then the next row's first",
       [](Screen& s) {
         s.at(5, 80) = Cell{'a', 0x1F};
         s.at(6, 1) = Cell{'b', 0x1F};
       }},
      {"bottom right cell does not scroll",
       [](Screen& s) {
         s.at(25, 80) = Cell{'z', 0x70};
       }},
      {"two cells with a short gap in the same colours",
       [](Screen& s) {
         s.at(12, 30) = Cell{'a', 0x78};
         s.at(12, 34) = Cell{'b', 0x78};
       }},
      {"two cells with a gap in other colours",
       [](Screen& s) {
         s.at(16, 24) = Cell{'a', 0x0F};
         s.at(16, 27) = Cell{'b', 0x0F};
       }},
      {"a cell left of the cursor on its row",
       [](Screen& s) {
         s.at(13, 1) = Cell{0x01, 0x0F};
       }},
      {"cells far apart",
       [](Screen& s) {
         s.at(1, 1) = Cell{'1', 0x0F};
         s.at(25, 1) = Cell{'2', 0x0F};
         s.at(3, 70) = Cell{'3', 0x8C};
       }},
      {"last column written, cursor stays on it",
       [](Screen& s) {
         s.at(5, 80) = Cell{'e', 0x0F};
         s.cursor = {5, 80, true};
       }},
      {"cursor moves on its row", [](Screen& s) { s.cursor.col = 50; }},
      {"cursor moves up one row", [](Screen& s) { s.cursor.row = 12; }},
      {"cursor moves back on its row",
       [](Screen& s) {
         s.at(13, 60) = Cell{'r', 0x0F};
         s.cursor = {13, 55, false};
       }},
      {"cursor moves up and shows",
       [](Screen& s) {
         s.cursor = {2, 1, true};
       }},
      {"cursor moves down its column", [](Screen& s) { s.cursor.row = 20; }},
      {"cell change, cursor shows after it",
       [](Screen& s) {
         s.at(23, 26) = Cell{'S', 0x78};
         s.cursor = {23, 27, true};
       }},
      // Long runs of blanks are erased in their colours rather than written.
      {"a whole row of blanks in new colours",
       [](Screen& s) {
         fill(s, 16, 1, 80, {' ', 0x1F});
       }},
      {"blanks, then text further along the row",
       [](Screen& s) {
         fill(s, 5, 10, 40, {' ', 0x4E});
         s.at(5, 45) = Cell{'x', 0x4E};
       }},
      {"blanks in two colours side by side",
       [](Screen& s) {
         fill(s, 8, 1, 30, {' ', 0x20});
         fill(s, 8, 31, 60, {' ', 0x30});
       }},
      {"blanks that blink",
       [](Screen& s) {
         fill(s, 9, 1, 30, {' ', 0x9F});
       }},
      {"NUL cells are blanks",
       [](Screen& s) {
         fill(s, 10, 5, 25, {0x00, 0x2F});
       }},
      {"blanks across the title",
       [](Screen& s) {
         fill(s, 12, 10, 60, {' ', 0x78});
       }},
      {"blanks then the cursor shown in them",
       [](Screen& s) {
         fill(s, 20, 1, 80, {' ', 0x07});
         s.cursor = {20, 40, true};
       }},
  };
  for (const NamedStyle& style : kStyles) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(style.name) + ": " + c.name);
      const Screen before = menuLikeScreen(20);
      Screen after = before;
      c.change(after);
      Drawn drawn(style.style);
      drawn.show(before);
      const std::string& frame = drawn.show(after);
      expectShows(drawn, after);
      if (!style.style.backgroundColourErase) {
        EXPECT_FALSE(erasesInAColour(frame)) << frame;
      }
    }
  }
}

// Random screens for the property test below: runs of cells in a handful
// of attributes (some blinking), glyphs drawn from blanks (space and NUL),
// block and line characters, letters, control-code glyphs and 0xFF, so that
// runs of blanks, colour changes and gaps of every length turn up.
class RandomScreens {
 public:
  explicit RandomScreens(std::uint32_t seed) : random_(seed) {}

  Screen screen() {
    std::vector<std::uint8_t> attrs;
    const int attrCount = between(1, 7);
    for (int i = 0; i < attrCount; ++i) attrs.push_back(attr());
    Screen s;
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns;) {
        const Cell run{glyph(), attrs[static_cast<std::size_t>(between(0, attrCount - 1))]};
        const bool sameGlyph = between(0, 2) == 0;
        for (int end = std::min(kColumns, col + between(0, 30)); col <= end; ++col) {
          s.at(row, col) = Cell{sameGlyph ? run.ch : glyph(), run.attr};
        }
      }
    }
    s.cursor = cursor();
    return s;
  }

  // `s` after a few edits of the kinds the program makes: cells typed,
  // stretches filled, a stretch shifted by a column (the title's step),
  // rows scrolled, the cursor moved, shown or hidden, or left alone.
  Screen edited(Screen s) {
    for (int edits = between(1, 4); edits > 0; --edits) {
      const int row = between(1, kRows);
      const int first = between(1, kColumns);
      const int last = std::min(kColumns, first + between(0, 40));
      switch (between(0, 4)) {
        case 0:
          for (int n = between(1, 6); n > 0; --n) {
            s.at(between(1, kRows), between(1, kColumns)) = Cell{glyph(), attr()};
          }
          break;
        case 1:
          fill(s, row, first, last, Cell{between(0, 1) == 0 ? std::uint8_t{' '} : glyph(), attr()});
          break;
        case 2:
          for (int col = first; col < last; ++col) s.at(row, col) = s.at(row, col + 1);
          break;
        case 3:
          for (int r = row; r < console::kScrollRows; ++r) {
            for (int col = 1; col <= kColumns; ++col) s.at(r, col) = s.at(r + 1, col);
          }
          fill(s, console::kScrollRows, 1, kColumns, Cell{' ', attr()});
          break;
        default:
          break;
      }
    }
    if (between(0, 1) == 0) s.cursor = cursor();
    return s;
  }

 private:
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::uint8_t attr() {
    const int fg = between(0, 15);
    const int bg = between(0, 7);
    const bool blink = between(0, 9) == 0;
    return console::attributeOf(fg + (blink ? console::kBlinkingForeground : 0), bg);
  }

  std::uint8_t glyph() {
    static constexpr std::array<std::uint8_t, 16> kGlyphs{
        ' ', ' ', ' ', 0x00, 0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xC4, 0xCD, 'a', 'Z', 0x01, 0x1B, 0xFF};
    return kGlyphs[static_cast<std::size_t>(between(0, kGlyphs.size() - 1))];
  }

  console::Cursor cursor() { return {between(1, kRows), between(1, kColumns), between(0, 1) == 0}; }

  std::mt19937 random_;
};

// Whatever two screens the program shows one after the other, the second
// frame turns the first into the second, in every style, also where the
// renderer is told that the screen fills the terminal (so that erases may
// reach the row's and the screen's end). The seeds are fixed, so a failure
// names the seed that shows it.
TEST(Render, RandomPairsOfScreensInEveryStyle) {
  constexpr std::uint32_t kSeeds = 40;
  for (const bool fills : {false, true}) {
    for (const NamedStyle& named : kStyles) {
      TerminalStyle style = named.style;
      style.fillsTerminal = fills;
      for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(std::string(named.name) + (fills ? ", filling the terminal" : "") + ", seed " +
                     std::to_string(seed));
        RandomScreens random(seed);
        const Screen first = random.screen();
        const Screen second = random.edited(first);
        const Screen third = random.edited(second);
        Drawn drawn(style);
        drawn.show(first);
        expectShows(drawn, first);
        for (const Screen* next : {&second, &third}) {
          const std::string& frame = drawn.show(*next);
          expectShows(drawn, *next);
          if (!style.backgroundColourErase) {
            EXPECT_FALSE(erasesInAColour(frame));
          }
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// Without colour, each kind of attribute the program uses has its look:
// what a candidate must read stays visible and the highlight stands out.
TEST(Render, WithoutColourEachKindOfAttributeHasItsLook) {
  struct Case {
    const char* kind;
    std::uint8_t attr;
    char32_t glyph;                // as shown: invisible text is a blank
    VtermScreen::Attributes look;  // bold, dim (as italic), blink, reverse
  };
  using A = VtermScreen::Attributes;
  const std::vector<Case> cases = {
      {"light gray on black: answers, the picture's gray", 0x07, U'A',
       A{false, false, false, false}},
      {"white on black: the menu's rows", 0x0F, U'A', A{true, false, false, false}},
      {"dark gray on black: questions, the picture's shadows", 0x08, U'A',
       A{false, true, false, false}},
      {"light magenta on black: the credits", 0x0D, U'A', A{true, false, false, false}},
      {"magenta on black: the closing screen's upload line", 0x05, U'A',
       A{false, false, false, false}},
      {"dark gray on light gray: the title and its lane", 0x78, U'A', A{false, false, false, true}},
      {"white on light gray: the picture's shades", 0x7F, U'A', A{true, false, false, true}},
      {"white on blue: the highlight", 0x1F, U'A', A{true, false, false, true}},
      {"dark gray on magenta: the logo's shades", 0x58, U'A', A{false, false, false, true}},
      {"black on black: nothing", 0x00, U' ', A{false, false, false, false}},
      {"light gray on light gray: a light blank", 0x77, U' ', A{false, false, false, true}},
      {"blinking white on black", 0x8F, U'A', A{true, false, true, false}},
  };
  for (const Charset charset : {Charset::Utf8, Charset::Cp437}) {
    Screen s;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      s.at(static_cast<int>(i) + 1, 10) = Cell{'A', cases[i].attr};
    }
    Drawn drawn({true, Palette::Mono, charset});
    const FrameParts parts = partsOf(drawn.show(s));
    for (const std::string& seq : parts.sequences) {
      if (seq.back() != 'm') continue;
      for (int n : numbersOf(std::string_view(seq).substr(0, seq.size() - 1))) {
        EXPECT_TRUE(n == 0 || n == 1 || n == 2 || n == 5 || n == 7) << "colour in " << seq;
      }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].kind);
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(drawn.term().glyph(row, 10), cases[i].glyph);
      EXPECT_TRUE(drawn.term().hasDefaultColours(row, 10));
      EXPECT_EQ(drawn.term().attributes(row, 10), cases[i].look);
    }
  }
}

// On a terminal of 24 rows the renderer draws the screen's first 24 and
// never reaches the 25th, whatever it holds.
TEST(Render, RandomPairsOnATerminalOf24Rows) {
  constexpr std::uint32_t kSeeds = 20;
  constexpr int kTerminalRows = kRows - 1;
  for (const NamedStyle& named : kStyles) {
    TerminalStyle style = named.style;
    style.rows = kTerminalRows;
    style.fillsTerminal = true;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
      SCOPED_TRACE(std::string(named.name) + ", seed " + std::to_string(seed));
      RandomScreens random(seed);
      // The cursor stays on the terminal's rows, as a view keeps it.
      const auto onTheRows = [](Screen s) {
        s.cursor.row = std::min(s.cursor.row, kRows - 1);
        return s;
      };
      const Screen first = onTheRows(random.screen());
      const Screen second = onTheRows(random.edited(first));
      Drawn drawn(style, kTerminalRows);
      drawn.show(first);
      expectShows(drawn, first);
      drawn.show(second);
      expectShows(drawn, second);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(Render, VisibleCursorIsHiddenAgain) {
  Screen before = menuLikeScreen(20);
  before.cursor = {20, 10, true};
  Screen after = before;
  after.cursor.visible = false;
  after.at(20, 10) = Cell{'q', 0x0F};
  Drawn drawn;
  drawn.show(before);
  ASSERT_TRUE(drawn.term().cursor().visible);
  drawn.show(after);
  expectShows(drawn, after);
}

// A cleared screen with a built-in picture shown on it.
Screen pictureScreen(const std::uint8_t* image) {
  testing_support::ScriptedHost host;
  console::Console con(host);
  con.clearScreen();
  images::showImage(con, image, 0);
  return con.screen();
}

// The form picture with a question in dark gray and its answer typed in
// light gray after it, the cursor shown after the answer.
Screen answeredQuestion() {
  Screen s = pictureScreen(images::formImage());
  constexpr std::string_view kQuestion = "Handle:";
  constexpr std::string_view kAnswer = "ab";
  constexpr int kRow = 12;
  constexpr int kQuestionColumn = 10;
  constexpr int kAnswerColumn = 19;
  for (std::size_t i = 0; i < kQuestion.size(); ++i) {
    s.at(kRow, kQuestionColumn + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(kQuestion[i]), 0x08};
  }
  for (std::size_t i = 0; i < kAnswer.size(); ++i) {
    s.at(kRow, kAnswerColumn + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(kAnswer[i]), 0x07};
  }
  s.cursor = {kRow, kAnswerColumn + static_cast<int>(kAnswer.size()), true};
  return s;
}

TEST(Render, PicturesAndTheChangeFromOneToTheOther) {
  const Screen menu = pictureScreen(images::menuImage());
  const Screen form = pictureScreen(images::formImage());
  const Screen answered = answeredQuestion();
  // The cursor shown on the picture, right of its light gray shades.
  Screen cursorOnPicture = form;
  cursorOnPicture.cursor = {6, 60, true};
  struct Case {
    const char* name;
    const Screen* before;  // null: painted from scratch
    const Screen* after;
  };
  const std::vector<Case> cases = {
      {"menu picture", nullptr, &menu},
      {"form picture", nullptr, &form},
      {"menu, then form", &menu, &form},
      {"form, then menu", &form, &menu},
      {"a question answered", nullptr, &answered},
      {"menu, then a question answered", &menu, &answered},
      {"the cursor shown on the form picture", nullptr, &cursorOnPicture},
  };
  // Also where the renderer is told that the screen fills the terminal, so
  // that it may clear the screen or erase to a row's end.
  for (const bool fills : {false, true}) {
    for (const NamedStyle& named : kStyles) {
      TerminalStyle style = named.style;
      style.fillsTerminal = fills;
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(named.name) + (fills ? ", filling the terminal" : "") + ": " +
                     c.name);
        Drawn drawn(style);
        if (c.before != nullptr) drawn.show(*c.before);
        const std::string& frame = drawn.show(*c.after);
        expectShows(drawn, *c.after);
        if (!style.backgroundColourErase) {
          EXPECT_FALSE(erasesInAColour(frame));
        }
      }
    }
  }
}

TEST(Render, ErasedBlanksStayWithinTheScreenOnAWiderTerminal) {
  constexpr int kWiderRows = 30;
  constexpr int kWiderColumns = 100;
  Screen s;
  for (auto& cell : s.cells) cell = Cell{' ', 0x1F};
  s.at(3, 2) = Cell{'a', 0x1F};
  s.cursor = {25, 80, false};
  Screen changed = s;
  for (int row = 1; row <= kRows; ++row) fill(changed, row, 1, kColumns, {' ', 0x2F});

  Drawn drawn(kWithBce, kWiderRows, kWiderColumns);
  drawn.show(s);
  // What stands right of the screen is the terminal's and stays.
  for (int row = 1; row <= kWiderRows; ++row) {
    drawn.feedRaw("\x1b[" + std::to_string(row) + ";81H" + std::string(20, '#'));
  }
  drawn.state() = {};  // the cursor was moved behind the renderer's back
  drawn.show(changed);
  expectShows(drawn, changed);
  for (int row = 1; row <= kWiderRows; ++row) {
    EXPECT_EQ(drawn.term().text(row, 81, 20), std::string(20, '#')) << "row " << row;
  }
}

// Frames rendered one after the other with one TerminalState, each judged
// in the same emulator: the cursor and pen kept from the frame before are
// those the terminal really has.
TEST(Render, EachFrameGoesOnFromWhereTheLastLeftTheTerminal) {
  const Screen menu = pictureScreen(images::menuImage());
  const Screen form = pictureScreen(images::formImage());
  Screen typed = form;
  typed.at(12, 19) = Cell{'a', 0x07};
  typed.cursor = {12, 20, true};
  Screen erased = typed;
  erased.at(12, 19) = Cell{' ', 0x07};
  erased.cursor = {12, 19, true};
  Screen hiddenAgain = erased;
  hiddenAgain.cursor.visible = false;
  hiddenAgain.at(2, 70) = Cell{'!', 0x4F};

  std::vector<Screen> frames;
  for (int column = 20; column >= 7; --column) frames.push_back(menuLikeScreen(column));
  for (int column = 8; column <= 20; ++column) frames.push_back(menuLikeScreen(column));
  frames.insert(frames.end(), {menu, form, typed, erased, hiddenAgain, menu});

  for (const NamedStyle& style : kStyles) {
    Drawn drawn(style.style);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(std::string(style.name) + ": frame " + std::to_string(i));
      drawn.show(frames[i]);
      expectShows(drawn, frames[i]);
    }
  }
}

TEST(Render, UnchangedScreenRendersNothing) {
  const Screen s = patternScreen();
  for (const NamedStyle& style : kStyles) {
    SCOPED_TRACE(style.name);
    Drawn drawn(style.style);
    drawn.show(s);
    EXPECT_EQ(drawn.show(s), "");
  }
}

TEST(Render, SmallChangesMakeSmallFrames) {
  const Screen before = menuLikeScreen(20);
  Screen oneCell = before;
  oneCell.at(17, 30) = Cell{'k', 0x0F};
  {
    Drawn drawn(kWithBce);
    drawn.show(before);
    // A move there, a colour, the character.
    EXPECT_LE(drawn.show(oneCell).size(), 28u);
  }
  {
    Drawn drawn(kWithBce);
    drawn.show(before);
    EXPECT_LE(drawn.show(menuLikeScreen(19)).size(), 60u)
        << "the sweep changes 23 cells of one row";
  }

  // A screen of blanks in one colour: per row a move and an erase.
  Screen blank;
  for (auto& cell : blank.cells) cell = Cell{' ', 0x1F};
  blank.cursor = {25, 1, false};
  Drawn drawn(kWithBce);
  drawn.show(before);
  const std::size_t perRow = std::string_view("\x1b[25H\x1b[80X").size();
  EXPECT_LE(drawn.show(blank).size(), console::sgrOf(0x1F).size() + kRows * perRow);
}

// The bytes of the span of `row` from the first to the last cell that
// differs, as glyphs in `charset`: one byte each in CP437.
std::size_t changedSpanBytes(const Screen& before, const Screen& after, int row, Charset charset) {
  int first = 0;
  int last = 0;
  for (int col = 1; col <= kColumns; ++col) {
    if (before.at(row, col) == after.at(row, col)) continue;
    if (first == 0) first = col;
    last = col;
  }
  if (first == 0) return 0;
  if (charset == Charset::Cp437) return static_cast<std::size_t>(last - first + 1);
  std::string glyphs;
  for (int col = first; col <= last; ++col) {
    console::cp437::appendUtf8(glyphs, console::cp437::glyph(after.at(row, col).ch));
  }
  return glyphs.size();
}

TEST(Render, ASweepStepAfterAnotherTakesAColumnMoveAndTheGlyphs) {
  const Screen first = menuLikeScreen(20);
  const Screen second = menuLikeScreen(19);
  const Screen third = menuLikeScreen(18);
  for (const NamedStyle& style : kStyles) {
    SCOPED_TRACE(style.name);
    Drawn drawn(style.style);
    drawn.show(first);
    drawn.show(second);
    const std::string step = drawn.show(third);
    expectShows(drawn, third);

    const FrameParts parts = partsOf(step);
    for (const std::string& sequence : parts.sequences) {
      EXPECT_NE(sequence.back(), 'm') << "the pen already has the title's colours";
      EXPECT_NE(sequence.back(), 'H') << "the cursor already stands on the title's row";
    }
    const std::size_t columnMove = std::string_view("\x1b[18G").size();
    EXPECT_LE(step.size(), columnMove + changedSpanBytes(second, third, 12, style.style.charset))
        << step;
  }
}

}  // namespace
