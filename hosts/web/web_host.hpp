// The console's host in a web page: the screen drawn on a canvas with the
// VGA font, keys from the page's events, the sweep's pauses as real waits
// that hand the page back to the browser, and what a screen reader should
// hear in the page's live region.
#pragma once

#include <string_view>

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
  void announce(std::string_view text) override;

  // The program has ended with `status`; the screen stays as it is, and
  // this returns once the candidate asks to start again.
  void waitForRestart(int status);

  // The blink timer's call: shows or hides the glyphs of blinking cells.
  void showBlinking(bool shown);

  // A tap on the cell at `row`, `col`: on a menu item, the keys it stands
  // for go to the page's queue and this is true.
  bool tap(int row, int col);

  // Cells of 8 or 9 dots; the whole frame is drawn again.
  void setCellWidth(int cellWidth);
  // Without colour or in the CGA's; the whole frame is drawn again.
  void setMono(bool mono);

 private:
  void show(const Rect& dirty);

  Frame frame_;
};

}  // namespace hosts::web
