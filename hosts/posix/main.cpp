// The App Generator on a POSIX terminal: the menu, the forms and the
// closing screen on the terminal, or the same forms line by line in plain
// mode; the application files written to the current directory.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "hosts/posix/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/plain_lines.hpp"
#include "hosts/posix/process.hpp"
#include "hosts/posix/spool_system.hpp"
#include "hosts/posix/terminal_host.hpp"
#include "hosts/posix/terminal_style.hpp"
#include "menu/menu.hpp"
#include "program/options.hpp"

namespace {

constexpr int kExitSpoolUnusable = 1;

// Where the forms are saved: the spool (the current directory from then
// on), or the current directory as it is.
std::unique_ptr<forms::ApplicationStore> applicationStore(const program::Options& options,
                                                          const forms::SpoolCaller& caller) {
  if (!program::usesSpool(options)) {
    return std::make_unique<forms::ReplacingStore>(hosts::posix::fileSystem());
  }
  return std::make_unique<forms::SpoolStore>(hosts::posix::fileSystem(),
                                             hosts::posix::spoolSystem(),
                                             program::spoolLimits(options), caller);
}

// Goes into the spool directory; one that cannot be entered is one line on
// standard error.
bool enterSpool(const program::Options& options) {
  if (!options.spool || ::chdir(options.spool->c_str()) == 0) return true;
  const std::string line =
      "appgen: cannot use the spool " + *options.spool + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  hosts::posix::prepareProcess();
  // Read before the host exists: help, the version and a usage error leave
  // the terminal alone.
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  if (!enterSpool(command.options)) return kExitSpoolUnusable;
  const std::unique_ptr<forms::ApplicationStore> store =
      applicationStore(command.options, forms::SpoolCaller{});
  const console::emergency::HostWayOut wayOut = hosts::posix::emergency::wayOut();
  if (command.options.plain) {
    return console::emergency::runGuarded(wayOut, [&] {
      return hosts::posix::runPlainMode(program::plainCharset(command.options), *store);
    });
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
    return menu::runProgram(con, *store);
  });
}
