// The main menu as the candidate sees it: the drawn screen, the highlight
// moved by keys, the sweeping title, and where the title starts again.
#include "menu/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "images/image.hpp"
#include "support/scripted_host.hpp"
#include "support/unused_file_system.hpp"

namespace {

using console::Cell;
using console::Key;
using console::Screen;
using menu::MenuChoice;
using testing_support::Idle;
using testing_support::ScriptedHost;
using testing_support::Step;

constexpr std::string_view kLeftwardTitle =
    "Z\xEE"
    "PHRION App Generator  ";
constexpr std::string_view kRightwardTitle =
    "  Z\xEE"
    "PHRION App Generator";
constexpr std::uint8_t kTitleAttr = 0x78;      // dark gray on light gray
constexpr std::uint8_t kAfterKeyAttr = 0x7F;   // white on light gray
constexpr std::uint8_t kItemAttr = 0x0F;       // white on black
constexpr std::uint8_t kHighlightAttr = 0x1F;  // white on blue
constexpr int kTitleRow = 12;

constexpr std::string_view kLabels[] = {
    "     Apply to be an Artist     ", "     Apply to be a Courier     ",
    "     Apply for Distro Site     ", "     Apply to be a Coder       ",
    "            Quit               ",
};

// A label of an item row as the row shows it, with the space either side.
// (Built by appending: GCC 12's -Wrestrict misjudges " " + std::string in
// optimised builds.)
std::string itemRow(int row) {
  std::string text(1, ' ');
  text += kLabels[row - 15];
  text += ' ';
  return text;
}

// A scripted host that keeps the screen shown at each pause: the sweep
// pauses once per step, so these are the steps in order.
class SweepHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  std::vector<Screen> frames;
  void sleep(console::Duration duration) override {
    frames.push_back(lastPresented());
    ScriptedHost::sleep(duration);
  }
};

struct MenuRun {
  MenuChoice choice{};
  int titleColumn = 0;
  std::vector<Screen> steps;  // the screen after each sweep step, the last one included
};

MenuRun runMenuWith(std::vector<Step> script, bool firstStart = true, int titleColumn = 0) {
  SweepHost host(std::move(script));
  host.idleAllowance = 0;
  host.throwWhenExhausted = true;
  console::Console con(host);
  MenuRun run;
  run.choice = menu::runMenu(con, firstStart, titleColumn);
  run.titleColumn = titleColumn;
  run.steps = host.frames;
  run.steps.push_back(con.screen());  // the step that made the choice does not pause
  return run;
}

// What the menu's first poll reads (and drops), then `steps`, one poll each.
std::vector<Step> afterDrawing(std::vector<Step> steps) {
  std::vector<Step> script{Idle{1}};
  script.insert(script.end(), steps.begin(), steps.end());
  return script;
}

// Escape on sweep step `step` (from 1), no key before it.
std::vector<Step> escapeOnStep(int step) {
  std::vector<Step> steps;
  if (step > 1) steps.push_back(Idle{step - 1});
  steps.push_back(Key::escape());
  return afterDrawing(steps);
}

::testing::AssertionResult cellsAre(const Screen& screen, int row, int col, std::string_view text,
                                    std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    const Cell want{static_cast<std::uint8_t>(text[i]), attr};
    const Cell got = screen.at(row, c);
    if (!(got == want)) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << c << ": char " << int(got.ch) << " attr "
             << int(got.attr) << ", want char " << int(want.ch) << " attr " << int(want.attr);
    }
  }
  return ::testing::AssertionSuccess();
}

void put(Screen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.at(row, col + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
  }
}

Screen menuImageScreen() {
  Screen screen;
  const std::uint8_t* image = images::menuImage();
  for (int i = 0; i < console::kCellCount; ++i) {
    screen.cells[static_cast<std::size_t>(i)] = {image[2 * i], image[2 * i + 1]};
  }
  return screen;
}

// The item rows 15-19 whose label is shown in the highlight colour.
std::vector<int> highlightedRows(const Screen& screen) {
  std::vector<int> rows;
  for (int row = 15; row <= 19; ++row) {
    if (cellsAre(screen, row, 25, kLabels[row - 15], kHighlightAttr)) rows.push_back(row);
  }
  return rows;
}

enum class Phase { Leftward, Rightward };

// The title of a step at `column`, and the lane around it: blanks on light
// gray from the lane's start to its end wherever the title is not, and for a
// rightward step the blanked column left of it in `blankAttr`.
::testing::AssertionResult titleStep(const Screen& screen, Phase phase, int column,
                                     std::uint8_t blankAttr = kTitleAttr) {
  const std::string_view title = phase == Phase::Leftward ? kLeftwardTitle : kRightwardTitle;
  if (auto r = cellsAre(screen, kTitleRow, column, title, kTitleAttr); !r) return r;
  if (phase == Phase::Rightward) {
    if (auto r = cellsAre(screen, kTitleRow, column - 1, " ", blankAttr); !r) return r;
  }
  const int titleEnd = column + static_cast<int>(title.size()) - 1;
  for (int col = 6; col <= 72; ++col) {
    if (col >= column - 1 && col <= titleEnd) continue;
    if (auto r = cellsAre(screen, kTitleRow, col, " ", kTitleAttr); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

TEST(MainMenu, DrawsItsRowsOverThePicture) {
  const MenuRun run = runMenuWith(escapeOnStep(1));

  Screen want = menuImageScreen();
  put(want, 23, 26, "Select Quit or Escape to Exit", kTitleAttr);
  put(want, 12, 6, std::string(67, ' '), kTitleAttr);
  put(want, 12, 20, kLeftwardTitle, kTitleAttr);
  put(want, 14, 24, std::string(25, ' '), kItemAttr);
  for (int row = 15; row <= 19; ++row) {
    put(want, row, 24, itemRow(row), kItemAttr);
  }
  put(want, 15, 25, kLabels[0], kHighlightAttr);

  const Screen& got = run.steps.back();
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      EXPECT_EQ(got.at(row, col), want.at(row, col)) << "row " << row << " col " << col;
    }
  }
  EXPECT_FALSE(got.cursor.visible);
}

TEST(MainMenu, KeysMoveTheHighlightAndChoose) {
  struct Case {
    std::string name;
    std::vector<Step> keys;  // one per sweep step
    MenuChoice choice;
    std::vector<int> highlighted;  // what the screen shows at the end
  };
  const Key escape = Key::escape();
  const Key enter = Key::enter();
  const Key up = Key::up();
  const Key down = Key::down();
  const std::vector<Case> cases = {
      {"Enter on Artist", {enter}, MenuChoice::Artist, {}},
      {"Enter on Courier", {down, enter}, MenuChoice::Courier, {}},
      {"Enter on Distro Site", {down, down, enter}, MenuChoice::DistroSite, {}},
      {"Enter on Coder", {down, down, down, enter}, MenuChoice::Coder, {}},
      {"Enter on Quit removes the highlight",
       {down, down, down, down, enter},
       MenuChoice::Quit,
       {}},
      {"Up on Artist wraps to Quit", {up, escape}, MenuChoice::Quit, {19}},
      {"Down on Quit wraps to Artist", {up, down, escape}, MenuChoice::Quit, {15}},
      {"Up twice reaches Coder", {up, up, enter}, MenuChoice::Coder, {}},
      {"Home goes to Quit", {down, Key::home(), escape}, MenuChoice::Quit, {19}},
      {"End goes to Quit", {down, Key::end(), escape}, MenuChoice::Quit, {19}},
      {"H acts as Up", {Key::character('H'), escape}, MenuChoice::Quit, {19}},
      {"P acts as Down", {Key::character('P'), enter}, MenuChoice::Courier, {}},
      {"O acts as End", {down, Key::character('O'), escape}, MenuChoice::Quit, {19}},
      {"G acts as Home", {down, Key::character('G'), escape}, MenuChoice::Quit, {19}},
      {"Ctrl+M acts as Enter", {down, Key::character(13)}, MenuChoice::Courier, {}},
      {"lower-case h is no key of the menu", {Key::character('h'), escape}, MenuChoice::Quit, {15}},
      {"another key keeps the item", {down, Key::character('x'), escape}, MenuChoice::Quit, {16}},
      {"an extended key of code 27 is not Escape",
       {down, Key::extended(27), enter},
       MenuChoice::Courier,
       {}},
      {"Escape on Artist keeps the highlight", {escape}, MenuChoice::Quit, {15}},
      {"Escape on Distro Site keeps the highlight", {down, down, escape}, MenuChoice::Quit, {17}},
      {"Escape on Quit keeps the highlight", {Key::end(), escape}, MenuChoice::Quit, {19}},
      {"idle steps between keys",
       {Idle{5}, down, Idle{3}, down, enter},
       MenuChoice::DistroSite,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuRun run = runMenuWith(afterDrawing(c.keys));
    EXPECT_EQ(run.choice, c.choice);
    EXPECT_EQ(highlightedRows(run.steps.back()), c.highlighted);
    // Every row not highlighted shows its label white on black.
    for (int row = 15; row <= 19; ++row) {
      if (std::find(c.highlighted.begin(), c.highlighted.end(), row) != c.highlighted.end()) {
        continue;
      }
      EXPECT_TRUE(cellsAre(run.steps.back(), row, 24, itemRow(row), kItemAttr));
    }
  }
}

// A click on an item moves the highlight there one row a sweep step, as
// Up and Down would; a click on the highlighted item chooses it; the wheel
// is Up and Down; a click elsewhere does nothing.
constexpr int kLabelColumn = 30;  // a column inside every label

TEST(MainMenu, TheMouseMovesTheHighlightAndChooses) {
  struct Case {
    std::string name;
    std::vector<Step> keys;  // one per sweep step
    MenuChoice choice;
    // The highlighted row after each sweep step, the last one included.
    std::vector<int> highlightPerStep;
  };
  const auto click = [](int row, int col = kLabelColumn) {
    return Key::mouseAt(console::mouse::kPress, row, col);
  };
  const Key escape = Key::escape();
  const std::vector<Case> cases = {
      {"click on Artist, highlighted", {click(15)}, MenuChoice::Artist, {}},
      {"click on Courier, then on it again", {click(16), click(16)}, MenuChoice::Courier, {15, 16}},
      {"click on Quit walks down",
       {click(19), Idle{3}, escape},
       MenuChoice::Quit,
       {15, 16, 17, 18, 19, 19, 19, 19, 19}},
      {"click on Coder, then Enter",
       {click(18), Idle{2}, Key::enter()},
       MenuChoice::Coder,
       {15, 16, 17, 18, 18, 18}},
      {"click on Distro Site from Quit walks up",
       {Key::end(), click(17), Idle{1}, escape},
       MenuChoice::Quit,
       {19, 19, 18, 17, 17, 17}},
      {"keys wait while the highlight walks",
       {click(18), Key::enter()},
       MenuChoice::Coder,
       {15, 16, 17, 18}},
      {"wheel down, wheel up",
       {Key::mouseAt(console::mouse::kWheelDown, 1, 1),
        Key::mouseAt(console::mouse::kWheelDown, 1, 1),
        Key::mouseAt(console::mouse::kWheelUp, 1, 1), escape},
       MenuChoice::Quit,
       {16, 17, 16, 16}},
      {"click beside the items",
       {click(16, 23), click(16, 57), click(14), click(20), escape},
       MenuChoice::Quit,
       {15, 15, 15, 15, 15}},
      {"click on a row's margin",
       {click(17, 24), Idle{1}, click(17, 56)},
       MenuChoice::DistroSite,
       {15, 16, 17, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuRun run = runMenuWith(afterDrawing(c.keys));
    EXPECT_EQ(run.choice, c.choice);
    std::vector<int> highlights;
    for (const Screen& step : run.steps) {
      const std::vector<int> rows = highlightedRows(step);
      if (rows.size() == 1) highlights.push_back(rows.front());
    }
    if (!c.highlightPerStep.empty()) {
      EXPECT_EQ(highlights, c.highlightPerStep);
    }
  }
}

TEST(MainMenu, KeyPressedWhileDrawingIsDropped) {
  struct Case {
    std::string name;
    std::vector<Step> script;  // its first key is the one waiting when the menu is drawn
    MenuChoice choice;
    int titleColumn;
  };
  const std::vector<Case> cases = {
      {"Escape", {Key::escape(), Idle{2}, Key::escape()}, MenuChoice::Quit, 18},
      {"Down", {Key::down(), Key::enter()}, MenuChoice::Artist, 20},
      {"Enter", {Key::enter(), Key::down(), Key::enter()}, MenuChoice::Courier, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuRun run = runMenuWith(c.script);
    EXPECT_EQ(run.choice, c.choice);
    EXPECT_EQ(run.titleColumn, c.titleColumn);
  }
}

TEST(TitleSweep, MovesBetweenItsEnds) {
  struct Case {
    int step;
    Phase phase;
    int column;
  };
  const std::vector<Case> cases = {
      {1, Phase::Leftward, 20},    // the first step at program start
      {2, Phase::Leftward, 19},    //
      {14, Phase::Leftward, 7},    // the last leftward step
      {15, Phase::Rightward, 6},   // the left end: column 5 blanked
      {16, Phase::Rightward, 7},   //
      {60, Phase::Rightward, 51},  // the last rightward step
      {61, Phase::Leftward, 52},   // the right end: columns 52-75
      {62, Phase::Leftward, 51},   //
      {106, Phase::Leftward, 7},   //
      {107, Phase::Rightward, 6},  // the left end again
  };
  const MenuRun run = runMenuWith(escapeOnStep(110));
  ASSERT_EQ(run.steps.size(), 110u);
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    EXPECT_TRUE(titleStep(run.steps[static_cast<std::size_t>(c.step - 1)], c.phase, c.column));
  }
}

TEST(TitleSweep, BlanksKeepTheColourOfTheStepBefore) {
  struct Case {
    std::string name;
    std::vector<Step> steps;  // up to the first rightward step, on which Escape comes
    std::uint8_t blankAttr;
  };
  const std::vector<Case> cases = {
      {"no key before", {Idle{14}, Key::escape()}, kTitleAttr},
      {"a key on the step before", {Idle{13}, Key::character('x'), Key::escape()}, kAfterKeyAttr},
      {"a key earlier on", {Idle{5}, Key::character('x'), Idle{8}, Key::escape()}, kTitleAttr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuRun run = runMenuWith(afterDrawing(c.steps));
    ASSERT_EQ(run.steps.size(), 15u);
    EXPECT_TRUE(titleStep(run.steps.back(), Phase::Rightward, 6, c.blankAttr));
  }
}

TEST(TitleSweep, ChoiceLeavesTheColumnOfItsStep) {
  struct Case {
    int step;
    int titleColumn;
  };
  const std::vector<Case> cases = {{1, 20}, {3, 18}, {14, 7}, {15, 6}, {16, 7}, {61, 52}};
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    const MenuRun run = runMenuWith(escapeOnStep(c.step));
    EXPECT_EQ(run.titleColumn, c.titleColumn);
  }
}

TEST(TitleSweep, StartsFromTheKeptColumnUnlessFirstStart) {
  struct Case {
    bool firstStart;
    int titleColumn;
    int firstColumn;  // of the first, leftward, step
  };
  const std::vector<Case> cases = {
      {true, 30, 20},  {true, 6, 20},   {false, 30, 30},
      {false, 22, 22}, {false, 52, 52}, {false, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firstStart ? "first start" : "again") + " from " +
                 std::to_string(c.titleColumn));
    const MenuRun run = runMenuWith(escapeOnStep(2), c.firstStart, c.titleColumn);
    EXPECT_TRUE(titleStep(run.steps[0], Phase::Leftward, c.firstColumn));
    EXPECT_EQ(highlightedRows(run.steps.back()), std::vector<int>{15});
  }
}

TEST(TitleSweep, StartBelowTheLeftEndStaysOnScreen) {
  struct Case {
    int titleColumn;
    Phase firstPhase;
    int firstColumn;  // the steps alternate between this and the next column
    Phase secondPhase;
    int secondColumn;
  };
  const std::vector<Case> cases = {
      {6, Phase::Leftward, 6, Phase::Rightward, 5},
      {4, Phase::Leftward, 4, Phase::Rightward, 3},
      {3, Phase::Leftward, 3, Phase::Rightward, 2},  // the blanking reaches column 1
      {2, Phase::Leftward, 3, Phase::Rightward, 2},
      {1, Phase::Leftward, 3, Phase::Rightward, 2},
      {-40, Phase::Leftward, 3, Phase::Rightward, 2},
      {60, Phase::Leftward, 52, Phase::Leftward, 51},  // right of the right end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.titleColumn));
    const MenuRun run = runMenuWith(escapeOnStep(4), false, c.titleColumn);
    ASSERT_EQ(run.steps.size(), 4u);
    EXPECT_TRUE(cellsAre(run.steps[0], kTitleRow, c.firstColumn,
                         c.firstPhase == Phase::Leftward ? kLeftwardTitle : kRightwardTitle,
                         kTitleAttr));
    EXPECT_TRUE(cellsAre(run.steps[1], kTitleRow, c.secondColumn,
                         c.secondPhase == Phase::Leftward ? kLeftwardTitle : kRightwardTitle,
                         kTitleAttr));
    if (c.secondPhase == Phase::Rightward) {
      EXPECT_TRUE(cellsAre(run.steps[1], kTitleRow, c.secondColumn - 1, " ", kTitleAttr));
      EXPECT_TRUE(cellsAre(run.steps[2], kTitleRow, c.firstColumn, kLeftwardTitle, kTitleAttr));
      EXPECT_TRUE(cellsAre(run.steps[3], kTitleRow, c.secondColumn, kRightwardTitle, kTitleAttr));
    }
  }
}

// A form that leaves the column alone, chosen on a rightward step, each time
// moves the alternating pair one column left, until the pair reaches the
// lowest columns that keep the blanking on the screen.
TEST(TitleSweep, RepeatedChoicesOnTheRightwardStepStopAtTheScreenEdge) {
  // Distro Site chosen on the first rightward step after the start.
  MenuRun run = runMenuWith(afterDrawing({Key::down(), Key::down(), Idle{12}, Key::enter()}));
  ASSERT_EQ(run.choice, MenuChoice::DistroSite);
  ASSERT_EQ(run.titleColumn, 6);

  const std::vector<int> leftColumns = {5, 4, 3, 2, 2, 2};
  int titleColumn = run.titleColumn;
  for (int want : leftColumns) {
    SCOPED_TRACE("menu drawn again from " + std::to_string(titleColumn));
    // Steps 1 and 3 are leftward, 2 and 4 rightward; Enter on step 4.
    run = runMenuWith(afterDrawing({Key::down(), Key::down(), Idle{1}, Key::enter()}), false,
                      titleColumn);
    EXPECT_EQ(run.choice, MenuChoice::DistroSite);
    EXPECT_EQ(run.titleColumn, want);
    EXPECT_TRUE(cellsAre(run.steps[3], kTitleRow, want, kRightwardTitle, kTitleAttr));
    EXPECT_TRUE(cellsAre(run.steps[3], kTitleRow, want - 1, " ", kTitleAttr));
    titleColumn = run.titleColumn;
  }
}

TEST(MainLoop, QuitEndsTheProgramNormally) {
  ScriptedHost host(afterDrawing({Key::escape()}));
  host.idleAllowance = 0;
  host.throwWhenExhausted = true;
  console::Console con(host);
  testing_support::UnusedFileSystem noFiles;
  EXPECT_EQ(menu::runProgram(con, noFiles), console::kExitNormal);
  EXPECT_TRUE(host.scriptDone());
}

}  // namespace
