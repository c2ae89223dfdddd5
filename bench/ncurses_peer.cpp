// The menu's picture and title sweep written the ordinary way, with
// ncursesw, as a yardstick for the program's own terminal layer: the same
// cells (the menu picture, its texts and highlight bar), the same sweep on
// row 12 with the same strings, columns, blanking and 25 ms tick, keys
// polled once per step. Down and Up move the highlight, Escape quits, Enter
// opens one question screen that echoes what is typed until Enter (Escape
// empties the answer).
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <string_view>

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/render.hpp"
#include "images/image.hpp"

namespace {

using console::attributeOf;

constexpr int kSweepTickMs = 25;
constexpr int kEscapeDelayMs = 50;  // as long as the program waits for a lone Escape

constexpr int kStatusRow = 23;
constexpr int kStatusColumn = 26;
constexpr std::string_view kStatusText = "Select Quit or Escape to Exit";
constexpr std::uint8_t kStatusAttr = attributeOf(8, 7);

constexpr int kTitleRow = 12;
constexpr int kLaneColumn = 6;
constexpr int kLaneWidth = 67;

constexpr int kMenuColumn = 24;
constexpr int kTopMenuRow = 14;
constexpr int kTopRowWidth = 25;
constexpr int kFirstItemRow = 15;
constexpr int kLastItemRow = 19;
constexpr std::uint8_t kItemAttr = attributeOf(15, 0);
constexpr std::array<std::string_view, 5> kLabels{
    "     Apply to be an Artist     ", "     Apply to be a Courier     ",
    "     Apply for Distro Site     ", "     Apply to be a Coder       ",
    "            Quit               "};

constexpr int kHighlightColumn = 25;
constexpr std::uint8_t kHighlightAttr = attributeOf(15, 9);
constexpr std::uint8_t kSweepAttr = attributeOf(15, 7);

constexpr std::string_view kLeftwardTitle =
    "Z\xEE"
    "PHRION App Generator  ";
constexpr std::string_view kRightwardTitle =
    "  Z\xEE"
    "PHRION App Generator";
constexpr int kLeftwardBlankOffset = 22;
constexpr std::string_view kLeftwardBlanks = "  ";
constexpr int kRightwardBlankOffset = -1;
constexpr std::string_view kRightwardBlanks = "   ";
constexpr std::uint8_t kTitleAttr = attributeOf(8, 7);
constexpr int kFirstTitleColumn = 20;
constexpr int kLeftEnd = 6;
constexpr int kRightEnd = 52;

constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 10;
constexpr std::string_view kQuestion = "Handle: ";
constexpr std::string_view kPrompt = " ";
constexpr std::uint8_t kQuestionAttr = attributeOf(8, 0);
constexpr std::uint8_t kAnswerAttr = attributeOf(7, 0);
constexpr int kEnterKey = '\r';
constexpr int kEscapeKey = 27;
constexpr int kCtrlC = 3;

// One colour pair per attribute without its blink bit; pair 0 is ncurses's own.
short pairOf(std::uint8_t attr) {
  return static_cast<short>((attr & ~console::kBlinkBit) + 1);
}

short cursesColour(int pc) {
  return static_cast<short>(console::kPcToAnsi[pc & ~console::kBrightBit] +
                            (pc & console::kBrightBit));
}

void initPairs() {
  for (int attr = 0; attr < console::kBlinkBit; ++attr) {
    const auto byte = static_cast<std::uint8_t>(attr);
    init_pair(pairOf(byte), cursesColour(console::foregroundOf(byte)),
              cursesColour(console::backgroundOf(byte)));
  }
}

void putCell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  const wchar_t text[2] = {static_cast<wchar_t>(console::cp437::glyph(ch)), L'\0'};
  cchar_t cell{};
  setcchar(&cell, text, A_NORMAL, pairOf(attr), nullptr);
  mvadd_wch(row - 1, col - 1, &cell);  // the bottom-right cell reports ERR but is drawn
}

void putText(int row, int col, std::string_view text, std::uint8_t attr) {
  for (unsigned char ch : text) putCell(row, col++, ch, attr);
}

void putBlanks(int row, int col, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) putCell(row, col + i, ' ', attr);
}

void drawImage(const std::uint8_t* image) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const std::uint8_t* cell = image + ((row - 1) * console::kColumns + (col - 1)) * 2;
      putCell(row, col, cell[0], cell[1]);
    }
  }
}

std::string_view labelOn(int row) {
  return kLabels[static_cast<std::size_t>(row - kFirstItemRow)];
}

void drawMenu() {
  erase();
  drawImage(images::menuImage());
  putText(kStatusRow, kStatusColumn, kStatusText, kStatusAttr);
  putBlanks(kTitleRow, kLaneColumn, kLaneWidth, kStatusAttr);
  putBlanks(kTopMenuRow, kMenuColumn, kTopRowWidth, kItemAttr);
  for (int row = kFirstItemRow; row <= kLastItemRow; ++row) {
    putCell(row, kMenuColumn, ' ', kItemAttr);
    putText(row, kMenuColumn + 1, labelOn(row), kItemAttr);
    putCell(row, kMenuColumn + 32, ' ', kItemAttr);
  }
}

enum class Outcome { None, Quit, Question };

// Reads one key without waiting, as the menu does once per step.
Outcome pollMenu(int& highlightRow, std::uint8_t& pen) {
  const int key = getch();
  if (key == ERR) return Outcome::None;
  if (key == kEscapeKey) return Outcome::Quit;
  putText(highlightRow, kHighlightColumn, labelOn(highlightRow), kItemAttr);
  switch (key) {
    case kEnterKey:
    case KEY_ENTER:
      return highlightRow == kLastItemRow ? Outcome::Quit : Outcome::Question;
    case KEY_UP:
      --highlightRow;
      break;
    case KEY_DOWN:
      ++highlightRow;
      break;
    case KEY_HOME:
    case KEY_END:
      highlightRow = kLastItemRow;
      break;
    default:
      break;
  }
  if (highlightRow < kFirstItemRow) highlightRow = kLastItemRow;
  if (highlightRow > kLastItemRow) highlightRow = kFirstItemRow;
  putText(highlightRow, kHighlightColumn, labelOn(highlightRow), kHighlightAttr);
  pen = kSweepAttr;
  return Outcome::None;
}

// One sweep step: the blanks in the pen left by the step before, then the
// title; shown, a key polled, and a tick's pause, which first shows what the
// key changed.
Outcome sweepStep(int titleColumn, int blankOffset, std::string_view blanks, std::string_view title,
                  int& highlightRow, std::uint8_t& pen) {
  putBlanks(kTitleRow, titleColumn + blankOffset, static_cast<int>(blanks.size()), pen);
  pen = kTitleAttr;
  putText(kTitleRow, titleColumn, title, pen);
  refresh();
  const Outcome outcome = pollMenu(highlightRow, pen);
  if (outcome != Outcome::None) return outcome;
  refresh();
  napms(kSweepTickMs);
  return Outcome::None;
}

Outcome runMenu() {
  drawMenu();
  int highlightRow = kFirstItemRow;
  putText(highlightRow, kHighlightColumn, labelOn(highlightRow), kHighlightAttr);
  refresh();
  getch();  // a key pressed while the menu was drawn is dropped
  std::uint8_t pen = kSweepAttr;

  int titleColumn = kFirstTitleColumn;
  for (;;) {
    do {
      const Outcome outcome = sweepStep(titleColumn, kLeftwardBlankOffset, kLeftwardBlanks,
                                        kLeftwardTitle, highlightRow, pen);
      if (outcome != Outcome::None) return outcome;
      --titleColumn;
    } while (titleColumn > kLeftEnd && titleColumn < kRightEnd);
    do {
      const Outcome outcome = sweepStep(titleColumn, kRightwardBlankOffset, kRightwardBlanks,
                                        kRightwardTitle, highlightRow, pen);
      if (outcome != Outcome::None) return outcome;
      ++titleColumn;
    } while (titleColumn > kLeftEnd && titleColumn < kRightEnd);
  }
}

// The first question screen, echoing typed characters until Enter.
void runQuestion() {
  erase();
  drawImage(images::formImage());
  putText(kQuestionRow, kQuestionColumn, kQuestion, kQuestionAttr);
  int col = kQuestionColumn + static_cast<int>(kQuestion.size());
  putText(kQuestionRow, col, kPrompt, kAnswerAttr);
  col += static_cast<int>(kPrompt.size());
  const int answerColumn = col;
  leaveok(stdscr, FALSE);
  curs_set(1);
  nodelay(stdscr, FALSE);
  for (;;) {
    move(kQuestionRow - 1, col - 1);
    refresh();
    const int key = getch();
    if (key == ERR || key == kEnterKey || key == KEY_ENTER || key == kCtrlC) return;
    if (key == kEscapeKey) {
      putBlanks(kQuestionRow, answerColumn, col - answerColumn, kAnswerAttr);
      col = answerColumn;
      continue;
    }
    if (key >= ' ' && key < 0x7F && col <= console::kColumns) {
      putCell(kQuestionRow, col++, static_cast<std::uint8_t>(key), kAnswerAttr);
    }
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  set_escdelay(kEscapeDelayMs);
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  curs_set(0);
  start_color();
  initPairs();

  if (runMenu() == Outcome::Question) runQuestion();
  endwin();
  return 0;
}
