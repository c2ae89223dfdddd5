// The App Generator in a web page: the menu, the forms and the closing
// screen on the page's canvas. When the program ends its last screen stays,
// and the page offers to start again.
#include "console/console.hpp"
#include "hosts/web/web_host.hpp"
#include "menu/menu.hpp"

int main() {
  hosts::web::WebHost host;
  for (;;) {
    console::Console con(host);
    const int status = menu::runProgram(con);
    host.waitForRestart(status);
  }
}
