// Turns the console's input records into the PC's keys. The editing and
// cursor keys are read by their virtual key, whatever character the
// keyboard layout gives them; typed characters by their Unicode value,
// mapped to CP437 (one without a CP437 code is an unmappable key, which
// line input refuses with the beep). Ctrl+C is the key code 3 here; when
// the console sends it as a control event instead, the host adds it.
#pragma once

#include <windows.h>

#include <deque>
#include <optional>

#include "console/key.hpp"

namespace hosts::windows {

class KeyRecordDecoder {
 public:
  // Decodes one input record. Key releases, menu and focus records carry no
  // key. A press of the left mouse button is a mouse key at the buffer's
  // row and column (from 1), a turn of the wheel one of the wheel at the
  // pointer; other mouse records carry no key.
  void feed(const INPUT_RECORD& record);

  // The next decoded key, oldest first.
  std::optional<console::Key> take();

  // Whether a record since the last call said the console's size changed.
  bool takeResized();

 private:
  void feedKey(const KEY_EVENT_RECORD& key);
  void feedMouse(const MOUSE_EVENT_RECORD& mouse);
  void push(console::Key key, WORD repeat);

  std::deque<console::Key> keys_;
  bool highSurrogate_ = false;  // the first half of a character beyond U+FFFF came
  bool resized_ = false;
  DWORD buttons_ = 0;  // the mouse buttons held, as the last record had them
};

}  // namespace hosts::windows
