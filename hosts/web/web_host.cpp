#include "hosts/web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/colour.hpp"
#include "console/cp437.hpp"
#include "hosts/web/keys.hpp"
#include "hosts/web/page.hpp"
#include "hosts/web/touch.hpp"

namespace hosts::web {

namespace {

// The longest wait the page is asked for at a time.
constexpr console::Duration kLongestWait{24 * 60 * 60 * 1000};

std::int32_t packed(const console::Rgb& colour) {
  return (colour.red << 16) | (colour.green << 8) | colour.blue;
}

std::int32_t millisecondsOf(console::Duration duration) {
  return static_cast<std::int32_t>(
      std::clamp(duration, console::Duration::zero(), kLongestWait).count());
}

}  // namespace

WebHost::WebHost() {
  const std::string_view keyNames = namedKeyNames();
  appgen_page_attach(this, frame_.pixels().data(),
                     reinterpret_cast<const std::uint8_t*>(frame_.shown().cells.data()),
                     kVgaFont.front().data(), keyNames.data(), keyNames.size());
}

void WebHost::show(const Rect& dirty) {
  const console::Screen& screen = frame_.shown();
  const console::Cursor& cursor = screen.cursor;
  const console::Rgb& cursorColour = frame_.glyphColour(cursor.row, cursor.col);
  appgen_page_show(dirty.x, dirty.y, dirty.width, dirty.height, cursor.row, cursor.col,
                   cursor.visible ? 1 : 0, packed(cursorColour), frame_.anyBlinking() ? 1 : 0);
}

void WebHost::present(const console::Screen& screen) {
  show(frame_.paint(screen));
}

console::ReadResult WebHost::readKey(console::Duration timeout) {
  const std::int32_t reported = timeout <= console::Duration::zero()
                                    ? appgen_page_take_key()
                                    : appgen_page_wait_key(millisecondsOf(timeout));
  if (reported == kNoKey) return {console::ReadStatus::Timeout, {}};
  return {console::ReadStatus::Key, keyOf(reported)};
}

void WebHost::sleep(console::Duration duration) {
  emscripten_sleep(static_cast<unsigned>(millisecondsOf(duration)));
}

void WebHost::beep() {
  appgen_page_beep();
}

void WebHost::announce(std::string_view text) {
  std::string spoken;
  for (const char c : text) {
    console::cp437::appendUtf8(spoken, console::cp437::glyph(static_cast<std::uint8_t>(c)));
  }
  appgen_page_announce(spoken.data(), spoken.size());
}

bool WebHost::tap(int row, int col) {
  const auto keys = keysOfTap(frame_.shown(), row, col);
  if (!keys) return false;
  for (int i = 0; i < keys->count; ++i) appgen_page_push_key(reportedOf(keys->key));
  return true;
}

void WebHost::setCellWidth(int cellWidth) {
  show(frame_.setCellWidth(cellWidth));
}

void WebHost::setMono(bool mono) {
  show(frame_.setMono(mono));
}

int WebHost::videoMode() const {
  return console::kVideoModeColourText;
}

void WebHost::waitForRestart(int status) {
  appgen_page_wait_restart(status);
}

void WebHost::showBlinking(bool shown) {
  show(frame_.setBlinkShown(shown));
}

}  // namespace hosts::web

extern "C" EMSCRIPTEN_KEEPALIVE void appgen_frame_blink(void* host, int shown) {
  static_cast<hosts::web::WebHost*>(host)->showBlinking(shown != 0);
}

extern "C" EMSCRIPTEN_KEEPALIVE int appgen_tap(void* host, int row, int col) {
  return static_cast<hosts::web::WebHost*>(host)->tap(row, col) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void appgen_set_cell_width(void* host, int cellWidth) {
  static_cast<hosts::web::WebHost*>(host)->setCellWidth(cellWidth);
}

extern "C" EMSCRIPTEN_KEEPALIVE void appgen_set_mono(void* host, int mono) {
  static_cast<hosts::web::WebHost*>(host)->setMono(mono != 0);
}
