// The App Generator: the menu, the forms and the closing screen, shown on
// the host terminal, the application files written to the host's file
// system.
#include "console/console.hpp"
#include "console/emergency.hpp"
#include "menu/menu.hpp"

#if defined(_WIN32)
#include "hosts/windows/console_host.hpp"
#include "hosts/windows/file_system.hpp"
namespace platform = hosts::windows;
using PlatformHost = hosts::windows::ConsoleHost;
#else
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/terminal_host.hpp"
namespace platform = hosts::posix;
using PlatformHost = hosts::posix::TerminalHost;
#endif

int main() {
  // The host lives inside the guard, so an escaping exception has given the
  // terminal back before its message is written.
  return console::emergency::runGuarded([] {
    PlatformHost host;
    console::Console con(host);
    return menu::runProgram(con, platform::fileSystem());
  });
}
