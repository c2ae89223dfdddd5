// The closing screen: where to upload the application and who runs the
// group, then the end of the program.
#include <array>
#include <string_view>

#include "catalogue/catalogue.hpp"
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
using catalogue::kClosingTexts;
constexpr std::array<ClosingLine, kClosingTexts.size()> kLines{{
    {kMagenta, 10, 15, kClosingTexts[0]},
    {kLightMagenta, 12, 15, kClosingTexts[1]},
    {kWhite, 15, 15, kClosingTexts[2]},
    {kDarkGray, 24, 2, kClosingTexts[3]},
}};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

}  // namespace

void showClosingScreen(console::Console& console) {
  console.setColor(kClearForeground, kBackground);
  console.clearScreen();
  for (const ClosingLine& line : kLines) {
    console.setColor(line.foreground);
    console.locate(line.row, line.col);
    console.print(line.text, true);
    console.announce(trimmed(line.text));
  }
  console.endProgram();
}

}  // namespace menu
