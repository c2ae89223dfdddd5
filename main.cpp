// The App Generator: the menu, the forms and the closing screen, shown on
// the host terminal.
#include "console/console.hpp"
#include "console/terminal.hpp"
#include "menu/menu.hpp"

int main() {
  console::TerminalHost host;
  console::Console con(host);
  return menu::runProgram(con);
}
