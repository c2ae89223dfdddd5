// The App Generator on a POSIX terminal: the menu, the forms and the
// closing screen on the terminal, or the same forms line by line in plain
// mode; the application files written to the current directory.
#include <unistd.h>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "hosts/posix/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/plain_lines.hpp"
#include "hosts/posix/process.hpp"
#include "hosts/posix/terminal_host.hpp"
#include "hosts/posix/terminal_style.hpp"
#include "menu/menu.hpp"
#include "program/options.hpp"

int main(int argc, char* argv[]) {
  hosts::posix::prepareProcess();
  // Read before the host exists: help, the version and a usage error leave
  // the terminal alone.
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  const console::emergency::HostWayOut wayOut = hosts::posix::emergency::wayOut();
  if (command.options.plain) {
    return console::emergency::runGuarded(
        wayOut, [&] { return hosts::posix::runPlainMode(program::plainCharset(command.options)); });
  }

  // The host lives inside the guard, so an escaping exception has given the
  // terminal back before its message is written.
  return console::emergency::runGuarded(wayOut, [&] {
    // The colours COLORTERM or --palette ask for, bce from terminfo, and the
    // characters --charset names (UTF-8 unless told).
    const console::TerminalStyle style = hosts::posix::terminalStyle(
        command.options.palette, command.options.charset.value_or(console::Charset::Utf8),
        STDOUT_FILENO);
    hosts::posix::TerminalHost host(STDIN_FILENO, STDOUT_FILENO, style);
    console::Console con(host);
    return menu::runProgram(con, hosts::posix::fileSystem());
  });
}
