// The App Generator on Windows: the menu, the forms and the closing screen
// on the console (or as VT bytes to a file or a pipe), or the same forms
// line by line in plain mode; the application files written to the current
// directory, or into a spool (--spool) where none is ever replaced. As a
// board's door (--door) it talks to the caller on standard input and
// output, as the drop file says, and saves into a spool.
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
#include "program/session.hpp"

namespace {

constexpr int kExitSpoolUnusable = 1;
constexpr int kExitDropFileUnusable = 2;

constexpr std::string_view kNoTelnetService =
    "--telnet is not available on Windows: it serves the connection that inetd or systemd "
    "hand over, and Windows has neither";
constexpr std::string_view kNoDoorSocket =
    " cannot be used: on Windows a door talks to its caller on standard input and output "
    "only (comm type 0)";
constexpr std::string_view kNoPlainCaller =
    "plain mode for a door's caller (an ASCII caller, emulation 0, or --plain) is not "
    "available on Windows: the door needs ANSI";

void sayError(const std::string& text) {
  std::fputs(("appgen: " + text + "\n").c_str(), stderr);
}

// Where the forms are saved: the spool (the current directory from then
// on), or the current directory as it is.
std::unique_ptr<forms::ApplicationStore> applicationStore(const program::Options& options,
                                                          const forms::SpoolCaller& caller) {
  if (!program::usesSpool(options)) {
    return std::make_unique<forms::ReplacingStore>(hosts::windows::fileSystem());
  }
  return std::make_unique<forms::SpoolStore>(hosts::windows::fileSystem(),
                                             hosts::windows::spoolSystem(),
                                             program::spoolLimits(options), caller);
}

// The caller a door is told of, or one line of why the drop file cannot be
// used here.
std::optional<program::CallerSession> doorSession(const program::Options& options,
                                                  std::string& error) {
  const program::DropFileReading reading = program::readDropFilePath(*options.door);
  if (!reading.file) {
    error = reading.error;
    return std::nullopt;
  }
  if (const std::optional<long> handle = reading.file->connection) {
    error = "the drop file's socket handle " + std::to_string(*handle) + std::string(kNoDoorSocket);
    return std::nullopt;
  }
  program::CallerSession session = program::doorSession(options, *reading.file);
  if (session.plain) {
    error = kNoPlainCaller;
    return std::nullopt;
  }
  return session;
}

}  // namespace

int main(int argc, char* argv[]) {
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  if (command.options.telnet) {
    sayError(std::string(kNoTelnetService));
    return program::kExitUsage;
  }
  std::optional<program::CallerSession> caller;
  if (command.options.door) {
    std::string error;
    caller = doorSession(command.options, error);
    if (!caller) {
      sayError(error);
      return kExitDropFileUnusable;
    }
  }
  if (command.options.spool) {
    std::string why;
    if (!hosts::windows::enterDirectory(*command.options.spool, why)) {
      sayError("cannot use the spool " + *command.options.spool + ": " + why);
      return kExitSpoolUnusable;
    }
  }
  const std::unique_ptr<forms::ApplicationStore> store =
      applicationStore(command.options, caller ? caller->caller : forms::SpoolCaller{});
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
    if (caller) {
      // Nothing is known of a caller's terminal but what the drop file or
      // the options say; no mouse for a caller.
      choices.style.palette = command.options.palette.value_or(console::Palette::Ansi);
      choices.style.charset = caller->charset;
      choices.mouse = false;
    }
    if (command.options.console) {
      choices.way = *command.options.console == program::ConsoleWay::Vt
                        ? hosts::windows::ConsoleWay::Vt
                        : hosts::windows::ConsoleWay::Cells;
    }
    hosts::windows::ConsoleHost windowsConsole(choices);
    if (caller) {
      windowsConsole.paceTo(caller->baud);
      return console::runWithLimits(windowsConsole, caller->limits, [&](console::Host& host) {
        console::Console con(host);
        return menu::runProgram(con, *store, caller->prefill);
      });
    }
    windowsConsole.paceTo(command.options.baud.value_or(0));
    return console::runWithLimits(windowsConsole, {command.options.idle, command.options.lifetime},
                                  [&](console::Host& host) {
                                    console::Console con(host);
                                    return menu::runProgram(con, *store);
                                  });
  });
}
