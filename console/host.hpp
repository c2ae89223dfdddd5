// What the console needs of the machine it runs on: somewhere to show the
// screen, a source of keys, and a way to let time pass. The real program
// uses the host of its platform (hosts/posix/terminal_host.hpp on POSIX); tests
// use a scripted host.
#pragma once

#include <chrono>
#include <string_view>

#include "console/key.hpp"
#include "console/screen.hpp"

namespace console {

using Duration = std::chrono::milliseconds;

enum class ReadStatus { Key, Timeout, Closed };

struct ReadResult {
  ReadStatus status = ReadStatus::Timeout;
  Key key{};
};

// PC video BIOS mode numbers.
inline constexpr int kVideoModeColourText = 3;
inline constexpr int kVideoModeMonoText = 7;

class Host {
 public:
  virtual ~Host() = default;

  // Makes the terminal show `screen`. Called once before every wait, never
  // per character; showing an unchanged screen costs nothing.
  virtual void present(const Screen& screen) = 0;

  // Waits at most `timeout` for one key (0: do not wait). `Closed` means no
  // key will ever come again (end of input, hang-up).
  virtual ReadResult readKey(Duration timeout) = 0;

  // Lets `duration` pass without reading keys.
  virtual void sleep(Duration duration) = 0;

  virtual void beep() = 0;

  // The display's video mode in PC video BIOS numbers; a colour terminal is 3.
  virtual int videoMode() const = 0;

  // Tells a screen reader `text`, one line of CP437: the highlighted menu
  // item, the question asked, a refused character, a report, each closing
  // text, in the order they come. It changes nothing on the screen; a host
  // without a screen reader of its own (a terminal's reader reads the
  // terminal) ignores it.
  virtual void announce(std::string_view text) { static_cast<void>(text); }
};

}  // namespace console
