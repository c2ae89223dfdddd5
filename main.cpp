// The App Generator: the menu, the forms and the closing screen, shown on
// the host terminal, the application files written to the host's file
// system.
#include <unistd.h>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/terminal_host.hpp"
#include "hosts/posix/terminal_style.hpp"
#include "menu/menu.hpp"

int main() {
  // The host lives inside the guard, so an escaping exception has given the
  // terminal back before its message is written.
  return console::emergency::runGuarded([] {
    const console::TerminalStyle style =
        hosts::posix::terminalStyle(std::nullopt, console::Charset::Utf8, STDOUT_FILENO);
    hosts::posix::TerminalHost host(STDIN_FILENO, STDOUT_FILENO, style);
    console::Console con(host);
    return menu::runProgram(con, hosts::posix::fileSystem());
  });
}
