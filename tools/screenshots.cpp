// Pictures of the program's real screens: the program runs in-process on a
// scripted host, the screen it presents at the chosen moment is taken, and
// its 80 x 25 cells are drawn with a PC-style bitmap font in the CGA
// palette into a PNG file.
//
//   screenshots [--nine-dot] OUTPUT_DIRECTORY FONT.psf[.gz]...
//
// With --nine-dot the cells are one column wider, as in the VGA's text
// mode: the ninth column blank, except for the line-drawing glyphs
// 0xC0-0xDF, which repeat their eighth; the pictures are then named
// menu-9dot.png and so on.
//
// A glyph is taken from the first font that has it, so a second font of the
// same design can fill the gaps of the first.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "hosts/posix/file_system.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"
#include "tools/png_file.hpp"
#include "tools/psf_font.hpp"

namespace screenshots {
namespace {

// A colour of the CGA palette as the picture stores it.
Rgb pixelOf(int colour) {
  const console::Rgb& cga = console::kCgaPalette[static_cast<std::size_t>(colour)];
  return {static_cast<std::uint8_t>(cga.red), static_cast<std::uint8_t>(cga.green),
          static_cast<std::uint8_t>(cga.blue)};
}

// The VGA's text cursor: scan lines 13 and 14 of a 16-line cell.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;
constexpr int kFontCellHeight = 16;

// Thrown by the host once it has its picture, which ends the run there: a
// form never gets to write its application file.
struct Taken {};

using Moment = std::function<bool(const console::Screen& shown, int keysRead)>;

// A scripted host that keeps the presented screen at the first key read
// for which `moment` holds.
class CameraHost : public testing_support::ScriptedHost {
 public:
  explicit CameraHost(Moment moment) : moment_(std::move(moment)) { throwWhenExhausted = true; }

  console::ReadResult readKey(console::Duration timeout) override {
    if (moment_ && moment_(lastPresented(), keysRead())) {
      picture = lastPresented();
      throw Taken{};
    }
    return ScriptedHost::readKey(timeout);
  }

  std::optional<console::Screen> picture;

 private:
  Moment moment_;
};

// Runs the whole program with the host's script; without a moment, the
// picture is the last screen the program presented before it ended.
console::Screen shoot(CameraHost& host) {
  console::Console con(host);
  try {
    menu::runProgram(con, hosts::posix::fileSystem());
  } catch (const Taken&) {
  }
  if (host.picture) return *host.picture;
  return host.lastPresented();
}

// The menu with the title half way along its lane, moving right.
constexpr int kTitleRow = 12;
constexpr int kTitleLetterColumn = 29;  // "Z" of "  Z\xEE" "PHRION ..." drawn at 27
constexpr std::uint8_t kTitleZ = 'Z';
constexpr std::uint8_t kTitleEpsilon = 0xEE;
// A key read for by the menu's first poll is dropped; an idle read covers it.
constexpr int kDroppedPoll = 1;
constexpr int kMenuSteps = 200;  // more than enough to reach the column

console::Screen menuScreen() {
  CameraHost host([](const console::Screen& shown, int) {
    return shown.at(kTitleRow, kTitleLetterColumn).ch == kTitleZ &&
           shown.at(kTitleRow, kTitleLetterColumn + 1).ch == kTitleEpsilon &&
           shown.at(kTitleRow, kTitleLetterColumn - 1).ch == ' ';
  });
  host.idle(kMenuSteps);
  return shoot(host);
}

// An artist's answers, typed through the whole form; the picture is taken
// when the last summary line is typed but not yet ended, so the last
// question and the summary box are on the screen.
constexpr std::array<std::string_view, 14> kArtistAnswers{
    "Nightglow",    "Alex Marten",
    "17",           "Portland",
    "OR",           "USA",
    "503 555 0142", "14400",
    "none yet",     "three years",
    "80x50",        "a few VGA pics",
    "4 or 5",       "7 of 10, getting better",
};
constexpr std::array<std::string_view, 5> kSummary{
    "I have drawn ANSi since I got my first modem and I never stopped.",
    "My shading has come a long way and I love working on logos.",
    "I can keep up with the group's release schedule every month.",
    "I am easy to reach on the board most nights.",
    "ZEPHRiON is the group I have always wanted to draw for.",
};

console::Screen summaryScreen() {
  std::string typed;
  for (std::string_view answer : kArtistAnswers) typed.append(answer).append("\r");
  for (std::string_view line : kSummary) typed.append(line).append("\r");
  // Enter in the menu, then every typed key but the last Enter.
  const int keysBeforeLastEnter = 1 + static_cast<int>(typed.size()) - 1;

  CameraHost host([keysBeforeLastEnter](const console::Screen&, int keysRead) {
    return keysRead == keysBeforeLastEnter;
  });
  host.idle(kDroppedPoll);
  host.key(console::Key::enter());  // Artist is highlighted when the menu starts
  host.typed(typed);
  return shoot(host);
}

console::Screen closingScreen() {
  CameraHost host(nullptr);
  host.idle(kDroppedPoll);
  host.key(console::Key::escape());
  return shoot(host);
}

struct Glyph {
  const PsfFont* font = nullptr;
  int index = 0;
};

std::optional<Glyph> glyphOf(const std::vector<PsfFont>& fonts, std::uint8_t code) {
  const char32_t c = console::cp437::glyph(code);
  for (const PsfFont& font : fonts) {
    if (auto index = font.glyphFor(c)) return Glyph{&font, *index};
  }
  return std::nullopt;
}

bool isBlank(std::uint8_t code) {
  return code == 0x00 || code == ' ' || code == 0xFF;
}

constexpr std::string_view kNineDotOption = "--nine-dot";
constexpr std::string_view kNineDotSuffix = "-9dot";
constexpr std::uint8_t kFirstJoiningGlyph = 0xC0;
constexpr std::uint8_t kLastJoiningGlyph = 0xDF;

Picture draw(const console::Screen& screen, const std::vector<PsfFont>& fonts, bool nineDot,
             std::set<int>& missing) {
  const int glyphWidth = fonts.front().width();
  const int cw = nineDot ? glyphWidth + 1 : glyphWidth;
  const int ch = fonts.front().height();
  Picture picture(console::kColumns * cw, console::kRows * ch);
  const int cursorFirst = kCursorFirstLine * ch / kFontCellHeight;
  const int cursorLast = kCursorLastLine * ch / kFontCellHeight;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell& cell = screen.at(row, col);
      const Rgb fg = pixelOf(cell.foreground());
      const Rgb bg = pixelOf(cell.background());
      const std::optional<Glyph> glyph = isBlank(cell.ch) ? std::nullopt : glyphOf(fonts, cell.ch);
      if (!glyph && !isBlank(cell.ch)) missing.insert(cell.ch);
      const bool cursorHere =
          screen.cursor.visible && screen.cursor.row == row && screen.cursor.col == col;
      const bool joins = cell.ch >= kFirstJoiningGlyph && cell.ch <= kLastJoiningGlyph;
      for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
          // A ninth column repeats the eighth or is blank.
          const int from = x < glyphWidth ? x : glyphWidth - 1;
          bool on = glyph && (x < glyphWidth || joins) && glyph->font->pixel(glyph->index, from, y);
          if (cursorHere && y >= cursorFirst && y <= cursorLast) on = true;
          picture.at((col - 1) * cw + x, (row - 1) * ch + y) = on ? fg : bg;
        }
      }
    }
  }
  return picture;
}

struct Shot {
  std::string_view file;
  std::function<console::Screen()> take;
};

}  // namespace
}  // namespace screenshots

int main(int argc, char** argv) {
  using namespace screenshots;
  const bool nineDot = argc > 1 && argv[1] == kNineDotOption;
  const int first = nineDot ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: %s [--nine-dot] OUTPUT_DIRECTORY FONT.psf[.gz]...\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path out = argv[first];
    std::vector<PsfFont> fonts;
    for (int i = first + 1; i < argc; ++i) {
      fonts.push_back(PsfFont::load(argv[i]));
      if (fonts.back().width() != fonts.front().width() ||
          fonts.back().height() != fonts.front().height()) {
        throw std::runtime_error(std::string(argv[i]) + " has another cell size");
      }
    }
    std::filesystem::create_directories(out);
    const std::array<Shot, 3> shots{{
        {"menu.png", menuScreen},
        {"question-summary.png", summaryScreen},
        {"closing.png", closingScreen},
    }};
    for (const Shot& shot : shots) {
      std::set<int> missing;
      const Picture picture = draw(shot.take(), fonts, nineDot, missing);
      std::filesystem::path file(shot.file);
      if (nineDot)
        file = file.stem().string() + std::string(kNineDotSuffix) + file.extension().string();
      const std::string path = (out / file).string();
      writePng(path, picture);
      std::printf("%s (%dx%d)\n", path.c_str(), picture.width, picture.height);
      for (int code : missing) std::fprintf(stderr, "  no glyph in the font for 0x%02X\n", code);
      if (!missing.empty()) return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screenshots: %s\n", e.what());
    return 1;
  }
  return 0;
}
