// The App Generator: the menu, the forms and the closing screen, shown on
// the host terminal, or the same forms line by line in plain mode; the
// application files written to the host's file system.
#include "console/console.hpp"
#include "console/emergency.hpp"
#include "menu/menu.hpp"
#include "program/options.hpp"

#if defined(_WIN32)

#include "hosts/windows/console_host.hpp"
#include "hosts/windows/file_system.hpp"
#include "hosts/windows/plain_lines.hpp"

int main(int argc, char* argv[]) {
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  if (command.options.plain) {
    return console::emergency::runGuarded(
        [&] { return hosts::windows::runPlainMode(program::plainCharset(command.options)); });
  }
  // The host lives inside the guard, so an escaping exception has given the
  // console back before its message is written.
  return console::emergency::runGuarded([&] {
    // For output to a file or a pipe: the colours --palette asks for and the
    // characters --charset names (UTF-8 unless told).
    console::TerminalStyle style;
    style.palette = command.options.palette.value_or(console::Palette::Ansi);
    style.charset = command.options.charset.value_or(console::Charset::Utf8);
    hosts::windows::ConsoleHost host(style);
    console::Console con(host);
    return menu::runProgram(con, hosts::windows::fileSystem());
  });
}

#else

#include <unistd.h>

#include "hosts/posix/file_system.hpp"
#include "hosts/posix/plain_lines.hpp"
#include "hosts/posix/process.hpp"
#include "hosts/posix/terminal_host.hpp"
#include "hosts/posix/terminal_style.hpp"

int main(int argc, char* argv[]) {
  hosts::posix::prepareProcess();
  // Read before the host exists: help, the version and a usage error leave
  // the terminal alone.
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  if (command.options.plain) {
    return console::emergency::runGuarded(
        [&] { return hosts::posix::runPlainMode(program::plainCharset(command.options)); });
  }

  // The host lives inside the guard, so an escaping exception has given the
  // terminal back before its message is written.
  return console::emergency::runGuarded([&] {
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

#endif
