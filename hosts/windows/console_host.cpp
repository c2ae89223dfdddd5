#include "hosts/windows/console_host.hpp"

#include <algorithm>
#include <chrono>

#include "hosts/windows/console_cells.hpp"

namespace hosts::windows {
namespace {

// How often a wait for a key under the notice looks whether the screen
// shows again.
constexpr auto kNoticeCheck = std::chrono::milliseconds(50);
// How often keys are looked for while a screen waits for a slow line.
constexpr auto kDrainPoll = std::chrono::milliseconds(10);

// The VT way on a console: the frames' UTF-8 becomes the console's UTF-16,
// and with DISABLE_NEWLINE_AUTO_RETURN a line feed keeps its column.
console::TerminalStyle consoleStyle(const ConsoleChoices& choices) {
  console::TerminalStyle style;
  style.palette = choices.palette.value_or(console::Palette::Cga);
  style.charset = console::Charset::Utf8;
  style.lineFeedKeepsColumn = true;
  return style;
}

// What the session sets and gives back: drawn with VT sequences, or in
// cells without colour (the looks in the console's grays,
// monoConsoleScreen), the console's colour table is never touched.
ConsoleState sessionState(ConsoleState found, ConsoleWay way, bool mono) {
  if (way == ConsoleWay::Vt || mono) found.colours.reset();
  return found;
}

ConsoleState withMouse(ConsoleState found, bool mouse) {
  found.mouseRecords = mouse && found.input != nullptr && found.output != nullptr;
  return found;
}

}  // namespace

ConsoleWay chooseWay(const ConsoleState& found, std::optional<ConsoleWay> forced) {
  if (found.output == nullptr || !takesVirtualTerminal(found)) return ConsoleWay::Cells;
  if (forced) return *forced;
  return found.api->directColour() ? ConsoleWay::Vt : ConsoleWay::Cells;
}

ConsoleHost::ConsoleHost(const ConsoleChoices& choices)
    : ConsoleHost(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), choices) {}

ConsoleHost::ConsoleHost(HANDLE input, HANDLE output, const ConsoleChoices& choices,
                         ConsoleApi& api)
    : found_(withMouse(captureConsole(api, input, output), choices.mouse)),
      way_(chooseWay(found_, choices.way)),
      bytes_(output),
      text_(api, output),
      cells_(screenOnConsole() && way_ == ConsoleWay::Cells
                 ? std::make_optional<CellDisplay>(found_)
                 : std::nullopt),
      vt_(vtOnConsole() ? static_cast<console::ByteSink&>(text_) : bytes_,
          vtOnConsole() ? consoleStyle(choices) : choices.style),
      mono_(choices.palette == console::Palette::Mono),
      session_(sessionState(found_, way_, mono_), screenOnConsole() ? nullptr : output,
               vtOnConsole()),
      input_(input, keysFromConsole(), session_.breakEvent(), choices.style.charset,
             screenOnConsole()
                 ? ConsoleInput::WindowCheck([this](bool told) { lookAtWindow(told); })
                 : ConsoleInput::WindowCheck()) {
  if (cells_) {
    cells_->begin();
  } else {
    vt_.begin();
  }
}

ConsoleHost::~ConsoleHost() {
  if (cells_) {
    cells_->end();
    session_.leave(cells_->restoreCursor());
  } else {
    // The restore sequence leaves the cursor where the last screen has it.
    vt_.end();
    session_.leave(std::nullopt);
  }
}

console::TerminalSize ConsoleHost::size() const {
  return cells_ ? cells_->size() : vt_.size();
}

COORD ConsoleHost::origin() const {
  return cells_ ? cells_->origin() : COORD{0, 0};
}

OutputCounts ConsoleHost::outputCounts() const {
  return cells_ ? cells_->outputCounts() : OutputCounts{};
}

void ConsoleHost::present(const console::Screen& screen) {
  if (cells_) return cells_->present(mono_ ? monoConsoleScreen(screen) : screen);
  // Also what failed before the first frame, at the start.
  vt_.endIfOutputFailed();
  vt_.present(screen);
  vt_.endIfOutputFailed();
}

console::ReadResult ConsoleHost::readKey(console::Duration timeout) {
  // Keys act only on what is shown: under the notice they wait, read but
  // kept, until the window is large enough again.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  console::Duration left = timeout;
  while (showsNotice()) {
    // Each look at input also looks at the window, which may end the notice.
    input_.sleep(std::min(left, kNoticeCheck));
    if (!showsNotice()) break;
    if (left <= console::Duration::zero()) return {console::ReadStatus::Timeout, {}};
    left =
        std::max(console::Duration::zero(),
                 std::chrono::ceil<console::Duration>(deadline - std::chrono::steady_clock::now()));
  }
  // While a screen waits for the line, keys are read in short waits, and
  // the screen goes out as soon as the line has room for it.
  console::ReadResult result = input_.readKey(vt_.deferred() ? std::min(left, kDrainPoll) : left);
  while (result.status == console::ReadStatus::Timeout && vt_.deferred()) {
    presentDeferred();
    left =
        std::max(console::Duration::zero(),
                 std::chrono::ceil<console::Duration>(deadline - std::chrono::steady_clock::now()));
    if (left == console::Duration::zero()) break;
    result = input_.readKey(vt_.deferred() ? std::min(left, kDrainPoll) : left);
  }
  // A mouse key comes at the buffer's row and column: the screen stands at
  // the window's top-left, its view's first row there.
  if (result.status == console::ReadStatus::Key && result.key.kind == console::Key::Kind::Mouse &&
      screenOnConsole()) {
    if (cells_) {
      result.key.row += cells_->view().firstRow - 1 - cells_->origin().Y;
      result.key.col -= cells_->origin().X;
    } else {
      // The VT display's view of a 24-row window, from the window's top.
      const COORD at = text_.origin();
      result.key.row += vt_.view().firstRow - 1 - at.Y;
      result.key.col -= at.X;
    }
  }
  return result;
}

bool ConsoleHost::showsNotice() const {
  return cells_ ? cells_->showsNotice() : vtOnConsole() && vt_.showsNotice();
}

void ConsoleHost::sleep(console::Duration duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (vt_.deferred()) {
    const auto left =
        std::chrono::ceil<console::Duration>(deadline - std::chrono::steady_clock::now());
    if (left <= console::Duration::zero()) return;
    input_.sleep(std::min(left, kDrainPoll));
    presentDeferred();
  }
  const auto left =
      std::chrono::ceil<console::Duration>(deadline - std::chrono::steady_clock::now());
  if (left > console::Duration::zero()) input_.sleep(left);
}

void ConsoleHost::paceTo(long baud) {
  bytes_.paceTo(baud);
  text_.paceTo(baud);
}

void ConsoleHost::presentDeferred() {
  vt_.presentDeferred();
  vt_.endIfOutputFailed();
}

void ConsoleHost::beep() {
  if (cells_) {
    cells_->beep();
  } else {
    vt_.beep();
  }
}

void ConsoleHost::lookAtWindow(bool resizeTold) {
  if (cells_) {
    if (resizeTold || cells_->windowResized()) cells_->repaint();
  } else if (resizeTold || !(text_.size() == vt_.size())) {
    vt_.repaint();
  }
}

}  // namespace hosts::windows
