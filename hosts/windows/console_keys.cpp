#include "hosts/windows/console_keys.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace hosts::windows {
namespace {

using console::Key;

struct VirtualKey {
  WORD code;
  Key key;
};
constexpr std::array<VirtualKey, 7> kVirtualKeys{{
    {VK_UP, Key::up()},
    {VK_DOWN, Key::down()},
    {VK_HOME, Key::home()},
    {VK_END, Key::end()},
    {VK_ESCAPE, Key::escape()},
    {VK_RETURN, Key::enter()},
    {VK_BACK, Key::backspace()},
}};

// The keypad's keys as they come with NumLock off, its digits 0 to 9.
constexpr std::array<WORD, 10> kKeypadCursorKeys{VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                                 VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

constexpr WORD kVirtualKeyC = 'C';
constexpr DWORD kCtrlPressed = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAltPressed = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kPastLowSurrogates = 0xE000;

}  // namespace

void KeyRecordDecoder::feed(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    resized_ = true;
  } else if (record.EventType == KEY_EVENT) {
    feedKey(record.Event.KeyEvent);
  } else if (record.EventType == MOUSE_EVENT) {
    feedMouse(record.Event.MouseEvent);
  }
}

void KeyRecordDecoder::feedMouse(const MOUSE_EVENT_RECORD& mouse) {
  const int row = mouse.dwMousePosition.Y + 1;
  const int col = mouse.dwMousePosition.X + 1;
  if ((mouse.dwEventFlags & MOUSE_WHEELED) != 0) {
    // The high word of the button state: positive when turned away from
    // the user, which scrolls up.
    const auto turn = static_cast<SHORT>(HIWORD(mouse.dwButtonState));
    if (turn != 0) {
      keys_.push_back(
          Key::mouseAt(turn > 0 ? console::mouse::kWheelUp : console::mouse::kWheelDown, row, col));
    }
    return;
  }
  if ((mouse.dwEventFlags & (MOUSE_HWHEELED | MOUSE_MOVED)) == 0) {
    const bool pressed = (mouse.dwButtonState & FROM_LEFT_1ST_BUTTON_PRESSED) != 0 &&
                         (buttons_ & FROM_LEFT_1ST_BUTTON_PRESSED) == 0;
    if (pressed) keys_.push_back(Key::mouseAt(console::mouse::kPress, row, col));
  }
  buttons_ = mouse.dwButtonState;
}

void KeyRecordDecoder::feedKey(const KEY_EVENT_RECORD& key) {
  const char32_t c = key.uChar.UnicodeChar;
  // A character typed as Alt and its number on the keypad comes with the
  // release of Alt.
  const bool altNumber = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && c != 0;
  if (!key.bKeyDown && !altNumber) return;
  const WORD repeat = std::max<WORD>(key.wRepeatCount, 1);
  // With NumLock off, the digits of that number arrive as the keypad's
  // cursor keys with Alt held, told from the separate cursor keys by their
  // lack of ENHANCED_KEY: they are the number's digits, not keys.
  if (!altNumber && (key.dwControlKeyState & kAltPressed) != 0 &&
      (key.dwControlKeyState & ENHANCED_KEY) == 0 &&
      std::find(kKeypadCursorKeys.begin(), kKeypadCursorKeys.end(), key.wVirtualKeyCode) !=
          kKeypadCursorKeys.end()) {
    return;
  }

  if (!altNumber) {
    const auto* named =
        std::find_if(kVirtualKeys.begin(), kVirtualKeys.end(),
                     [&](const VirtualKey& v) { return v.code == key.wVirtualKeyCode; });
    if (named != kVirtualKeys.end()) {
      highSurrogate_ = false;
      return push(named->key, repeat);
    }
  }
  if (c >= kFirstLowSurrogate && c < kPastLowSurrogates) {
    // The second half of a character beyond U+FFFF, which CP437 has none of.
    if (highSurrogate_) push(Key::unmappable(), 1);
    highSurrogate_ = false;
    return;
  }
  highSurrogate_ = false;
  if (c >= kFirstHighSurrogate && c < kFirstLowSurrogate) {
    highSurrogate_ = true;
    return;
  }
  if (c == 0) {
    // Ctrl+C where the console gives the letter no character.
    const bool ctrlOnly =
        (key.dwControlKeyState & kCtrlPressed) != 0 && (key.dwControlKeyState & kAltPressed) == 0;
    if (ctrlOnly && key.wVirtualKeyCode == kVirtualKeyC) push(Key::ctrlC(), repeat);
    return;  // a shift or function key on its own
  }
  // Other control characters are the PC's Ctrl+letter codes.
  if (c < kFirstPrintable) return push(Key::character(static_cast<std::uint8_t>(c)), repeat);
  push(console::typedKey(c), repeat);
}

void KeyRecordDecoder::push(Key key, WORD repeat) {
  for (WORD i = 0; i < repeat; ++i) keys_.push_back(key);
}

std::optional<console::Key> KeyRecordDecoder::take() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyRecordDecoder::takeResized() {
  return std::exchange(resized_, false);
}

}  // namespace hosts::windows
