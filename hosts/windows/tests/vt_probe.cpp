// The program's own screens drawn the VT way through a console in memory
// (fake_console.hpp), for a test on this machine to judge with libvterm:
// wine's console interprets no VT sequences. The menu is shown and walked
// with a few keys, then left with Escape for the closing screen.
//
// Standard output gets one record per frame presented: the byte 'S', the
// screen the program presented (80 x 25 cells of character and attribute,
// row by row, then the cursor's row, column and visibility), a 32-bit
// little-endian length, and that many bytes: the UTF-8 of what the host
// wrote to the console for it. A last record, 'E', holds what the host
// wrote when it went: its length and bytes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "console/console.hpp"
#include "console/host.hpp"
#include "fake_console.hpp"
#include "hosts/windows/console_host.hpp"
#include "hosts/windows/file_system.hpp"
#include "menu/menu.hpp"

namespace {

using console::Key;

std::string utf8Of(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

void writeBytes(const std::string& bytes) {
  const auto length = static_cast<std::uint32_t>(bytes.size());
  for (int shift = 0; shift < 32; shift += 8) std::fputc((length >> shift) & 0xFF, stdout);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// What the console was sent since the last call.
class Sent {
 public:
  explicit Sent(const testing_support::FakeConsole& fake) : fake_(fake) {}
  std::string take() {
    std::string bytes = utf8Of(fake_.written.substr(taken_));
    taken_ = fake_.written.size();
    return bytes;
  }

 private:
  const testing_support::FakeConsole& fake_;
  std::size_t taken_ = 0;
};

// The Windows host with keys from a script, each frame recorded.
class RecordingHost final : public console::Host {
 public:
  RecordingHost(hosts::windows::ConsoleHost& inner, Sent& sent, std::deque<Key> keys)
      : inner_(inner), sent_(sent), keys_(std::move(keys)) {}

  void present(const console::Screen& screen) override {
    inner_.present(screen);
    std::fputc('S', stdout);
    for (const console::Cell& cell : screen.cells) {
      std::fputc(cell.ch, stdout);
      std::fputc(cell.attr, stdout);
    }
    std::fputc(screen.cursor.row, stdout);
    std::fputc(screen.cursor.col, stdout);
    std::fputc(screen.cursor.visible ? 1 : 0, stdout);
    writeBytes(sent_.take());
  }
  console::ReadResult readKey(console::Duration) override {
    if (keys_.empty()) return {console::ReadStatus::Closed, {}};
    const Key key = keys_.front();
    keys_.pop_front();
    return {console::ReadStatus::Key, key};
  }
  void sleep(console::Duration) override {}
  void beep() override { inner_.beep(); }
  int videoMode() const override { return inner_.videoMode(); }

 private:
  hosts::windows::ConsoleHost& inner_;
  Sent& sent_;
  std::deque<Key> keys_;
};

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  testing_support::FakeConsole fake;
  Sent sent(fake);
  hosts::windows::ConsoleChoices choices;
  choices.way = hosts::windows::ConsoleWay::Vt;
  {
    hosts::windows::ConsoleHost host(fake.input(), fake.output(), choices, fake);
    // A spare key for the menu to drop, down twice, up, then Escape.
    RecordingHost recording(
        host, sent, {Key::character('x'), Key::down(), Key::down(), Key::up(), Key::escape()});
    console::Console con(recording);
    menu::runProgram(con, hosts::windows::fileSystem());
  }
  std::fputc('E', stdout);
  writeBytes(sent.take());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
