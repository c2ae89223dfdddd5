// The console's host in a web page: the screen drawn on a canvas with the
// VGA font, keys from the page's events, the sweep's pauses as real waits
// that hand the page back to the browser.
#pragma once

#include "console/host.hpp"
#include "hosts/web/frame.hpp"

namespace hosts::web {

class WebHost final : public console::Host {
 public:
  WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void present(const console::Screen& screen) override;
  console::ReadResult readKey(console::Duration timeout) override;
  void sleep(console::Duration duration) override;
  void beep() override;
  int videoMode() const override;

  // The program has ended with `status`; the screen stays as it is, and
  // this returns once the candidate asks to start again.
  void waitForRestart(int status);

  // The blink timer's call: shows or hides the glyphs of blinking cells.
  void showBlinking(bool shown);

 private:
  void show(const Rect& dirty);

  Frame frame_;
};

}  // namespace hosts::web
