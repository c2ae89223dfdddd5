// The screen of a form turned away before its first question: the form's
// picture, the one line that says why, and a key back to the menu.
#include <chrono>
#include <string_view>

#include "console/colour.hpp"
#include "images/image.hpp"
#include "menu/menu.hpp"

namespace menu {

namespace {

using namespace console::colour;
using namespace std::chrono_literals;

constexpr int kReasonRow = 12;
constexpr int kHintRow = 15;
constexpr int kColumn = 1;
constexpr int kReasonColour = kWhite;
constexpr int kHintColour = kDarkGray;
constexpr std::string_view kHint = "Press a key for the menu.";
constexpr std::uint16_t kImageOffset = 0;
// How often the key is looked for.
constexpr console::Duration kKeyPoll = 50ms;

}  // namespace

void showRefusal(console::Console& console, std::string_view line) {
  console.setColor(kReasonColour, kBlack);
  console.clearScreen();
  images::showImage(console, images::formImage(), kImageOffset);
  console.locate(kReasonRow, kColumn);
  console.print(line, true);
  console.setColor(kHintColour);
  console.locate(kHintRow, kColumn);
  console.print(kHint, true);
  while (console.pollKey().empty()) console.pause(kKeyPoll);
}

}  // namespace menu
