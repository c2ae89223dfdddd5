// The App Generator: the menu, the forms and the closing screen, shown on
// the host terminal, the application files written to the host's file
// system.
#include "console/console.hpp"
#include "console/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/process.hpp"
#include "hosts/posix/terminal.hpp"
#include "menu/menu.hpp"

int main() {
  hosts::posix::prepareProcess();
  // The host lives inside the guard, so an escaping exception has given the
  // terminal back before its message is written.
  return console::emergency::runGuarded([] {
    hosts::posix::TerminalHost host;
    console::Console con(host);
    return menu::runProgram(con, hosts::posix::fileSystem());
  });
}
