// The App Generator on Windows: the menu, the forms and the closing screen
// on the console (or as VT bytes to a file or a pipe), or the same forms
// line by line in plain mode; the application files written to the current
// directory, or into a spool (--spool) where none is ever replaced.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "console/terminal_style.hpp"
#include "console/timed_host.hpp"
#include "hosts/windows/console_host.hpp"
#include "hosts/windows/emergency.hpp"
#include "hosts/windows/file_system.hpp"
#include "hosts/windows/plain_lines.hpp"
#include "hosts/windows/spool_system.hpp"
#include "menu/menu.hpp"
#include "program/options.hpp"

namespace {

constexpr int kExitSpoolUnusable = 1;

void sayError(const std::string& text) {
  std::fputs(("appgen: " + text + "\n").c_str(), stderr);
}

// Where the forms are saved: the spool (the current directory from then
// on), or the current directory as it is.
std::unique_ptr<forms::ApplicationStore> applicationStore(const program::Options& options) {
  if (!program::usesSpool(options)) {
    return std::make_unique<forms::ReplacingStore>(hosts::windows::fileSystem());
  }
  return std::make_unique<forms::SpoolStore>(hosts::windows::fileSystem(),
                                             hosts::windows::spoolSystem(),
                                             program::spoolLimits(options), forms::SpoolCaller{});
}

}  // namespace

int main(int argc, char* argv[]) {
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  if (command.options.door || command.options.telnet) {
    sayError("--door and --telnet are not available on Windows");
    return program::kExitUsage;
  }
  if (command.options.spool) {
    std::string why;
    if (!hosts::windows::enterDirectory(*command.options.spool, why)) {
      sayError("cannot use the spool " + *command.options.spool + ": " + why);
      return kExitSpoolUnusable;
    }
  }
  const std::unique_ptr<forms::ApplicationStore> store = applicationStore(command.options);
  const console::emergency::HostWayOut wayOut = hosts::windows::emergency::wayOut();
  if (command.options.plain) {
    return console::emergency::runGuarded(
        wayOut, [&] { return hosts::windows::runPlainMode(command.options.charset, *store); });
  }
  // The host lives inside the guard, so an escaping exception has given the
  // console back before its message is written.
  return console::emergency::runGuarded(wayOut, [&] {
    // For output to a file or a pipe: the colours --palette asks for and the
    // characters --charset names (UTF-8 unless told). No colour, also on the
    // console, where NO_COLOR is set and not empty. On a console: the way
    // --console forces, and the colours --palette asks for (the CGA colours
    // unless told).
    const char* noColor = std::getenv("NO_COLOR");
    const console::Palette palette = console::choosePalette(
        command.options.palette, std::nullopt,
        noColor != nullptr ? std::optional<std::string_view>(noColor) : std::nullopt, std::nullopt);
    hosts::windows::ConsoleChoices choices;
    // A click on the menu and the wheel, unless --no-mouse.
    choices.mouse = !command.options.noMouse;
    choices.style.palette = palette;
    choices.style.charset = command.options.charset.value_or(console::Charset::Utf8);
    if (command.options.palette || palette == console::Palette::Mono) choices.palette = palette;
    if (command.options.console) {
      choices.way = *command.options.console == program::ConsoleWay::Vt
                        ? hosts::windows::ConsoleWay::Vt
                        : hosts::windows::ConsoleWay::Cells;
    }
    hosts::windows::ConsoleHost windowsConsole(choices);
    console::TimedHost host(windowsConsole, {command.options.idle, command.options.lifetime});
    console::Console con(host);
    return menu::runProgram(con, *store);
  });
}
