// The closing screen: where to upload the application and who runs the
// group, then the end of the program.
#include <array>
#include <string_view>

#include "console/colour.hpp"
#include "menu/menu.hpp"

namespace menu {

namespace {

using namespace console::colour;

// The screen is cleared in the first line's colour, so it becomes black.
constexpr int kBackground = kBlack;
constexpr int kClearForeground = kMagenta;

struct ClosingLine {
  int foreground;
  int row;
  int col;
  std::string_view text;
};

// Printed in this order, each with a newline. The newline after the last
// line, on row 24, scrolls rows 1-24 up, so the screen left behind shows each
// line one row higher than it was printed, with row 24 blank.
constexpr std::array<ClosingLine, kClosingTextCount> kLines{{
    {kMagenta, 10, 15, "Please upload your Application to The Quiet Harbour"},
    {kLightMagenta, 12, 15, "                 (818) 555-0143"},
    {kWhite, 15, 15, "  Sysop - Vorpex           Tanglor - ZEPHRiON Prez "},
    {kDarkGray, 24, 2, "Programmed By: Crimson Outcast"},
}};

}  // namespace

std::array<std::string_view, kClosingTextCount> closingTexts() {
  std::array<std::string_view, kClosingTextCount> texts;
  for (std::size_t i = 0; i < kLines.size(); ++i) texts[i] = kLines[i].text;
  return texts;
}

void showClosingScreen(console::Console& console) {
  console.setColor(kClearForeground, kBackground);
  console.clearScreen();
  for (const ClosingLine& line : kLines) {
    console.setColor(line.foreground);
    console.locate(line.row, line.col);
    console.print(line.text, true);
  }
  console.endProgram();
}

}  // namespace menu
