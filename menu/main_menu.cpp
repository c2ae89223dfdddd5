// The main menu: five items over the menu picture, a highlight bar, and the
// program's title sweeping back and forth along row 12 while the keyboard is
// polled once per step.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/colour.hpp"
#include "console/key.hpp"
#include "images/image.hpp"
#include "menu/menu.hpp"

namespace menu {

namespace {

using namespace console::colour;

struct Colour {
  int fg;
  int bg;
};

void setColour(console::Console& console, Colour colour) {
  console.setColor(colour.fg, colour.bg);
}

constexpr int kHiddenCursor = 0;

// The status line at the foot of the picture.
constexpr int kStatusRow = 23;
constexpr int kStatusColumn = 26;
constexpr std::string_view kStatusText = "Select Quit or Escape to Exit";
constexpr Colour kStatusColour{kDarkGray, kLightGray};  // like the title lane

// The title lane: row 12, columns 6-72, blanked in the status colour.
constexpr int kTitleRow = 12;
constexpr int kLaneColumn = 6;
constexpr std::string_view kLaneBlanks =
    "                                                                   ";  // 67
static_assert(kLaneBlanks.size() == 67);

// The menu rows 14-20, each printed from column 24 in white on black: a row
// of blanks above the items, each item's label with a blank either side, and
// an empty row below.
constexpr int kMenuColumn = 24;
constexpr int kTopMenuRow = 14;
constexpr int kBottomMenuRow = 20;
constexpr std::string_view kTopRowBlanks = "                         ";  // 25
static_assert(kTopRowBlanks.size() == 25);
constexpr std::string_view kItemMargin = " ";
constexpr Colour kItemColour{kWhite, kBlack};

constexpr int kFirstMenuRow = kFirstItemRow;  // item k stands on row 14 + k
constexpr int kQuitRow = 19;

using catalogue::kMenuItems;
using catalogue::MenuItem;
static_assert(kFirstMenuRow + static_cast<int>(kMenuItems.size()) - 1 == kQuitRow);
static_assert(console::scan::kUp == 'H' && console::scan::kDown == 'P');
static_assert(static_cast<int>(kMenuItems.size()) == kItemCount);
static_assert(static_cast<int>(catalogue::kMenuLabelWidth) == kItemWidth);

const MenuItem& itemOnRow(int row) {
  return kMenuItems[static_cast<std::size_t>(row - kFirstMenuRow)];
}

// The highlight bar covers the label only, from column 25.
constexpr int kHighlightColumn = kItemColumn;
// The program asks for a light blue background; backgrounds are the eight
// dark colours, so the bar shows white on blue.
constexpr Colour kHighlightColour{kWhite, kLightBlue};
constexpr Colour kSweepColour{kWhite, kLightGray};  // set after the highlight is drawn

// The title sweep. The leftward phase draws the title with two blanks after
// it and first blanks the two columns 22 and 23 to its right; the rightward
// phase draws it with two blanks in front and first blanks the three columns
// from the one left of it.
constexpr std::string_view kLeftwardTitle =
    "Z\xEE"
    "PHRION App Generator  ";
constexpr std::string_view kRightwardTitle =
    "  Z\xEE"
    "PHRION App Generator";
static_assert(kLeftwardTitle.size() == 24 && kRightwardTitle.size() == 24);
constexpr int kLeftwardBlankOffset = 22;
constexpr std::string_view kLeftwardBlanks = "  ";
constexpr int kRightwardBlankOffset = -1;
constexpr std::string_view kRightwardBlanks = "   ";
constexpr Colour kTitleColour{kDarkGray, kLightGray};

// A phase goes on while, after its step, the title column lies strictly
// between these two.
constexpr int kLeftEnd = 6;
constexpr int kRightEnd = 52;

// Where the sweep may start. The ordinary sweep starts from 20, from 22 after
// a form with a summary, or from the column of the step on which a form
// without a summary was chosen: 6 to 52. Started at 6 or lower, the two
// phases no longer sweep but alternate between the start column (leftward)
// and the one left of it (rightward), and a form without a summary chosen on
// such a rightward step moves the pair one column further left next time.
// The rightward step blanks the column left of the title, so the lowest pair
// that stays on the screen is 3 and 2, whose rightward step blanks column 1:
// the sweep never starts left of 3. Nor does it start right of 52, the
// rightmost column of the ordinary sweep (the title then ends at column 75);
// no path of the program leads there. Every ordinary start lies within these
// bounds, so the ordinary sweep is unchanged.
constexpr int kLowestStart = 3;
constexpr int kHighestStart = kRightEnd;
static_assert(kLowestStart + kRightwardBlankOffset >= 1);
static_assert(kHighestStart + static_cast<int>(kLeftwardTitle.size()) - 1 <= console::kColumns);

void drawMenu(console::Console& console) {
  console.clearScreen();
  images::showImage(console, images::menuImage(), 0);

  setColour(console, kStatusColour);
  console.locate(kStatusRow, kStatusColumn);
  console.print(kStatusText, true);

  console.locate(kTitleRow, kLaneColumn);
  console.print(kLaneBlanks, true);

  for (int row = kTopMenuRow; row <= kBottomMenuRow; ++row) {
    std::string text;
    if (row == kTopMenuRow) {
      text = kTopRowBlanks;
    } else if (row <= kQuitRow) {
      text.append(kItemMargin).append(itemOnRow(row).label).append(kItemMargin);
    }
    console.locate(row, kMenuColumn);
    setColour(console, kItemColour);
    console.print(text, true);
  }
}

void drawLabel(console::Console& console, int row, Colour colour) {
  console.locate(row, kHighlightColumn, kHiddenCursor);
  setColour(console, colour);
  console.print(itemOnRow(row).label, true);
}

// A screen reader hears the item the highlight stands on.
void announceItem(console::Console& console, int row) {
  console.announce(catalogue::itemLabel(itemOnRow(row).choice));
}

// Runs a polled key against the menu. Returns the choice if the key made one.
std::optional<MenuChoice> handleKey(console::Console& console, std::string_view keyString,
                                    int& highlightRow) {
  if (keyString == std::string(1, static_cast<char>(console::code::kEscape))) {
    return MenuChoice::Quit;
  }
  // Only the last character counts, so that an extended key's scan code and
  // an ordinary character of the same code act alike ("H" as Up, "P" as Down).
  const auto code = static_cast<std::uint8_t>(keyString.back());
  const int rowBefore = highlightRow;

  drawLabel(console, highlightRow, kItemColour);
  switch (code) {
    case console::code::kEnter:
      return itemOnRow(highlightRow).choice;
    case console::scan::kUp:
      --highlightRow;
      break;
    case console::scan::kDown:
      ++highlightRow;
      break;
    case console::scan::kEnd:
    case console::scan::kHome:
      highlightRow = kQuitRow;
      break;
    default:
      break;
  }
  if (highlightRow < kFirstMenuRow) highlightRow = kQuitRow;
  if (highlightRow > kQuitRow) highlightRow = kFirstMenuRow;

  drawLabel(console, highlightRow, kHighlightColour);
  setColour(console, kSweepColour);
  if (highlightRow != rowBefore) announceItem(console, highlightRow);
  return std::nullopt;
}

// A click moves the highlight to its row one step a poll, as Up and Down
// would, before the next key is read; a click on the highlighted row is
// Enter, the wheel is Up and Down.
constexpr std::string_view kUpKey{"\0H", 2};  // NUL and the scan code
constexpr std::string_view kDownKey{"\0P", 2};
constexpr std::string_view kEnterKey = "\r";
constexpr int kMenuRowWidth = 33;  // a margin, the label, a margin

std::optional<int> clickedItemRow(const console::Key& click) {
  const bool onItem = click.row >= kFirstMenuRow && click.row <= kQuitRow &&
                      click.col >= kMenuColumn && click.col < kMenuColumn + kMenuRowWidth;
  return onItem ? std::optional<int>(click.row) : std::nullopt;
}

std::optional<MenuChoice> poll(console::Console& console, int& highlightRow,
                               std::optional<int>& clickedRow) {
  if (clickedRow && *clickedRow != highlightRow) {
    return handleKey(console, *clickedRow > highlightRow ? kDownKey : kUpKey, highlightRow);
  }
  clickedRow.reset();
  const std::string keyString = console.pollKey();
  if (!keyString.empty()) return handleKey(console, keyString, highlightRow);
  const std::optional<console::Key> mouse = console.takeMouse();
  if (!mouse) return std::nullopt;
  switch (mouse->code) {
    case console::mouse::kWheelUp:
      return handleKey(console, kUpKey, highlightRow);
    case console::mouse::kWheelDown:
      return handleKey(console, kDownKey, highlightRow);
    default:
      break;
  }
  clickedRow = clickedItemRow(*mouse);
  if (clickedRow && *clickedRow == highlightRow) {
    clickedRow.reset();
    return handleKey(console, kEnterKey, highlightRow);
  }
  return std::nullopt;
}

bool withinSweep(int titleColumn) {
  return titleColumn > kLeftEnd && titleColumn < kRightEnd;
}

void drawTitle(console::Console& console, int titleColumn, int blankOffset, std::string_view blanks,
               std::string_view title) {
  // The blanks keep the colour left by the step before.
  console.locate(kTitleRow, titleColumn + blankOffset);
  console.print(blanks, true);
  console.locate(kTitleRow, titleColumn);
  setColour(console, kTitleColour);
  console.print(title, true);
}

}  // namespace

MenuChoice runMenu(console::Console& console, bool firstStart, int& titleColumn) {
  if (firstStart) titleColumn = kFirstTitleColumn;
  titleColumn = std::clamp(titleColumn, kLowestStart, kHighestStart);

  drawMenu(console);
  int highlightRow = kFirstMenuRow;
  drawLabel(console, highlightRow, kHighlightColour);
  announceItem(console, highlightRow);
  console.pollKey();  // a key pressed while the menu was drawn is dropped
  setColour(console, kSweepColour);
  std::optional<int> clickedRow;  // where a click moves the highlight

  for (;;) {
    do {
      drawTitle(console, titleColumn, kLeftwardBlankOffset, kLeftwardBlanks, kLeftwardTitle);
      if (auto choice = poll(console, highlightRow, clickedRow)) return *choice;
      console.pause(kSweepTick);
      --titleColumn;
    } while (withinSweep(titleColumn));

    do {
      drawTitle(console, titleColumn, kRightwardBlankOffset, kRightwardBlanks, kRightwardTitle);
      if (auto choice = poll(console, highlightRow, clickedRow)) return *choice;
      console.pause(kSweepTick);
      ++titleColumn;
    } while (withinSweep(titleColumn));
  }
}

}  // namespace menu
