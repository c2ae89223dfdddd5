#include "hosts/windows/console_host.hpp"

#include <algorithm>
#include <chrono>

#include "hosts/windows/console_cells.hpp"

namespace hosts::windows {
namespace {

// How often a wait for a key under the notice looks whether the screen
// shows again.
constexpr auto kNoticeCheck = std::chrono::milliseconds(50);

// Without colour the console keeps the user's own colour table: the looks
// are drawn in its grays (monoConsoleScreen).
ConsoleState forPalette(ConsoleState found, console::Palette palette, bool mouse) {
  if (palette == console::Palette::Mono) found.colours.reset();
  found.mouseRecords = mouse && found.input != nullptr && found.output != nullptr;
  return found;
}

}  // namespace

ConsoleHost::ConsoleHost(console::TerminalStyle style, bool mouse)
    : ConsoleHost(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), style,
                  systemConsole(), mouse) {}

ConsoleHost::ConsoleHost(HANDLE input, HANDLE output, console::TerminalStyle style, ConsoleApi& api,
                         bool mouse)
    : found_(forPalette(captureConsole(api, input, output), style.palette, mouse)),
      bytes_(output),
      cells_(screenOnConsole() ? std::make_optional<CellDisplay>(found_) : std::nullopt),
      vt_(bytes_, style),
      session_(found_, screenOnConsole() ? nullptr : output),
      input_(input, keysFromConsole(), session_.breakEvent(), style.charset,
             screenOnConsole()
                 ? ConsoleInput::WindowCheck([this](bool told) { lookAtWindow(told); })
                 : ConsoleInput::WindowCheck()),
      mono_(style.palette == console::Palette::Mono) {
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
  while (cells_ && cells_->showsNotice()) {
    // Each look at input also looks at the window, which may end the notice.
    input_.sleep(std::min(left, kNoticeCheck));
    if (!cells_->showsNotice()) break;
    if (left <= console::Duration::zero()) return {console::ReadStatus::Timeout, {}};
    left =
        std::max(console::Duration::zero(),
                 std::chrono::ceil<console::Duration>(deadline - std::chrono::steady_clock::now()));
  }
  console::ReadResult result = input_.readKey(left);
  // A mouse key comes at the buffer's row and column: the screen stands at
  // the window's top-left, its view's first row there.
  if (result.status == console::ReadStatus::Key && result.key.kind == console::Key::Kind::Mouse &&
      cells_) {
    result.key.row += cells_->view().firstRow - 1 - cells_->origin().Y;
    result.key.col -= cells_->origin().X;
  }
  return result;
}

void ConsoleHost::sleep(console::Duration duration) {
  input_.sleep(duration);
}

void ConsoleHost::beep() {
  if (cells_) {
    cells_->beep();
  } else {
    vt_.beep();
  }
}

void ConsoleHost::lookAtWindow(bool resizeTold) {
  if (cells_ && (resizeTold || cells_->windowResized())) cells_->repaint();
}

}  // namespace hosts::windows
