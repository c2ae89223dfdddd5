#include "console/terminal_frames.hpp"

#include <algorithm>
#include <vector>

#include "console/cp437.hpp"

namespace console {
namespace {

constexpr std::string_view kResetColours = "\x1b[0m";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";
constexpr std::string_view kEraseBelow = "\x1b[J";  // from the cursor to the end
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kNormalCursorKeys = "\x1b[?1l";
constexpr std::string_view kNormalKeypad = "\x1b>";
// Mouse presses and releases reported (1000), in the SGR form (1006).
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";
// XTWINOPS: push the window and icon titles on the terminal's stack, pop
// them back; OSC 2 sets the window's title.
constexpr std::string_view kSaveTitle = "\x1b[22;0t";
constexpr std::string_view kRestoreTitle = "\x1b[23;0t";
constexpr std::string_view kSetTitle = "\x1b]2;";
constexpr std::string_view kEndTitle = "\x07";

constexpr std::string_view kNoticeNeeds = "This program needs an ";
constexpr std::string_view kNoticeHas = " terminal; this one is ";
constexpr std::string_view kNoticeEnd = ".";
constexpr char kBy = 'x';

std::string cursorTo(TerminalPosition p) {
  return std::string(kCsi) + std::to_string(p.row) + ';' + std::to_string(p.col) + 'H';
}

std::string sizeText(TerminalSize size) {
  return std::to_string(size.columns) + kBy + std::to_string(size.rows);
}

// The words of `text` in lines of at most `width` characters; a word longer
// than the width is cut.
std::vector<std::string> wrapped(std::string_view text, int width) {
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  const auto endLine = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    while (word.size() > limit) {
      endLine();
      lines.emplace_back(word.substr(0, limit));
      word.remove_prefix(limit);
    }
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > limit) endLine();
    if (!line.empty()) line += ' ';
    line += word;
  }
  endLine();
  return lines;
}

}  // namespace

std::optional<ScreenView> viewOf(TerminalSize size, const Screen& screen) {
  if (fits(size)) return ScreenView{};
  if (!showsScreen(size)) return std::nullopt;
  bool lastRowShows = false;
  for (int col = 1; col <= kColumns; ++col) {
    if (cp437::glyph(screen.at(kRows, col).ch) != U' ') lastRowShows = true;
  }
  return ScreenView{lastRowShows ? 2 : 1, kShortRows};
}

Screen viewedScreen(const Screen& screen, ScreenView view) {
  if (view == ScreenView{}) return screen;
  Screen viewed;
  for (int row = 1; row <= view.rows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      viewed.at(row, col) = screen.at(row + view.firstRow - 1, col);
    }
  }
  viewed.cursor = screen.cursor;
  viewed.cursor.row = std::clamp(screen.cursor.row - view.firstRow + 1, 1, view.rows);
  return viewed;
}

std::vector<ChangedRun> changedRunsOf(const Screen& shown, const Screen& wanted) {
  std::vector<ChangedRun> runs;
  for (int row = 1; row <= kRows; ++row) {
    if (sameRow(shown, wanted, row)) continue;
    bool open = false;  // whether the row has a run yet
    for (int col = 1; col <= kColumns; ++col) {
      if (shown.at(row, col) == wanted.at(row, col)) continue;
      if (open && col - runs.back().lastColumn - 1 <= kMaxRewrittenGap) {
        runs.back().lastColumn = col;
      } else {
        runs.push_back({row, col, col});
        open = true;
      }
    }
  }
  return runs;
}

int changedRuns(const Screen& shown, const Screen& wanted) {
  return static_cast<int>(changedRunsOf(shown, wanted).size());
}

std::string synchronized(std::string_view frame) {
  std::string s(kBeginSynchronized);
  s += frame;
  s += kEndSynchronized;
  return s;
}

bool needsSynchronizedOutput(const Screen* shown, const Screen& wanted) {
  return shown == nullptr || changedRuns(*shown, wanted) > 1;
}

std::string sessionStart(SessionModes modes) {
  std::string s(kResetColours);
  s += kAutowrapOff;
  s += kNormalCursorKeys;
  s += kNormalKeypad;
  if (modes.mouse) s += kMouseOn;
  if (modes.title) {
    s += kSaveTitle;
    s += kSetTitle;
    s += kWindowTitle;
    s += kEndTitle;
  }
  return s;
}

std::string fullRepaint(const Screen& screen, TerminalState& terminal, const TerminalStyle& style) {
  if (style.backgroundColourErase && style.fillsTerminal) {
    // The frame clears the terminal in a colour of its own.
    std::string s(kHome);
    terminal = TerminalState{TerminalState::Position{1, 1}, std::nullopt};
    s += renderCleared(screen, terminal, style);
    return s;
  }
  std::string s(kResetColours);
  s += kClearAll;
  // The clear leaves the cursor at the top-left, in colours that are no
  // PC attribute.
  terminal = TerminalState{TerminalState::Position{1, 1}, std::nullopt};
  s += render(nullptr, screen, terminal, style);
  return s;
}

std::string frameBetween(const Screen* shown, const Screen& wanted, TerminalState& terminal,
                         const TerminalStyle& style) {
  std::string frame =
      shown ? render(shown, wanted, terminal, style) : fullRepaint(wanted, terminal, style);
  return needsSynchronizedOutput(shown, wanted) ? synchronized(frame) : frame;
}

bool onlyBlanksFrom(const Screen& screen, TerminalPosition from) {
  for (int row = from.row; row <= kRows; ++row) {
    for (int col = row == from.row ? from.col : 1; col <= kColumns; ++col) {
      if (cp437::glyph(screen.at(row, col).ch) != U' ') return false;
    }
  }
  return true;
}

std::string restoreSequence(std::optional<TerminalPosition> cursor, BelowCursor below,
                            SessionModes modes) {
  std::string s(kEndSynchronized);
  if (modes.mouse) s += kMouseOff;
  if (modes.title) s += kRestoreTitle;
  if (cursor) s += cursorTo(*cursor);
  s += kShowCursor;
  // The erase after the reset, so that it leaves the terminal's own colours.
  s += kResetColours;
  if (below == BelowCursor::Erased) s += kEraseBelow;
  s += kAutowrapOn;
  return s;
}

std::string sizeNoticeText(TerminalSize size) {
  // The smallest terminal that shows the screen: 24 of its rows.
  std::string text(kNoticeNeeds);
  text += sizeText(TerminalSize{kShortRows, kColumns});
  text += kNoticeHas;
  text += sizeText(size);
  text += kNoticeEnd;
  return text;
}

std::vector<NoticeLine> sizeNoticeLines(TerminalSize size) {
  std::vector<std::string> lines = wrapped(sizeNoticeText(size), size.columns);
  const int shownLines = std::min(static_cast<int>(lines.size()), std::max(size.rows, 1));
  const int top = std::max((size.rows - shownLines) / 2, 0) + 1;
  std::vector<NoticeLine> placed;
  for (int i = 0; i < shownLines; ++i) {
    std::string& line = lines[static_cast<std::size_t>(i)];
    const int left = std::max((size.columns - static_cast<int>(line.size())) / 2, 0) + 1;
    placed.push_back({{top + i, left}, std::move(line)});
  }
  return placed;
}

std::string sizeNotice(TerminalSize size) {
  std::string s(kHideCursor);
  s += kResetColours;
  s += kClearAll;
  for (const NoticeLine& line : sizeNoticeLines(size)) {
    s += cursorTo(line.at);
    s += line.text;
  }
  return s;
}

TerminalPosition belowNotice(TerminalSize size) {
  return {std::max(size.rows, 1), 1};
}

}  // namespace console
