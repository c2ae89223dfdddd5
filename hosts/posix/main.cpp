// The App Generator on a POSIX terminal: the menu, the forms and the
// closing screen on the terminal, or the same forms line by line in plain
// mode; the application files written to the current directory. As a
// board's door (--door) it talks to the caller as the drop file says, and
// as a telnet service (--telnet) to the one connection it is handed; both
// save into a spool.
#include <netdb.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "console/terminal_style.hpp"
#include "console/timed_host.hpp"
#include "hosts/posix/caller_lines.hpp"
#include "hosts/posix/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/plain_lines.hpp"
#include "hosts/posix/process.hpp"
#include "hosts/posix/spool_system.hpp"
#include "hosts/posix/terminal_host.hpp"
#include "hosts/posix/terminal_style.hpp"
#include "menu/menu.hpp"
#include "program/options.hpp"
#include "program/session.hpp"

namespace {

constexpr int kExitSpoolUnusable = 1;
constexpr int kExitDropFileUnusable = 2;

void sayError(const std::string& text) {
  const std::string line = "appgen: " + text + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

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
  sayError("cannot use the spool " + *options.spool + ": " + std::strerror(errno));
  return false;
}

// How a caller is reached: the descriptors, and the caller's session.
struct Caller {
  int input = STDIN_FILENO;
  int output = STDOUT_FILENO;
  std::optional<program::CallerSession> session;
  // The telnet protocol on the connection, for a socket.
  std::shared_ptr<hosts::posix::TelnetLink> link;
};

// The address and port of the other end of a connection, for the log;
// empty when it is none.
std::string peerName(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  return std::string(host) + ":" + port;
}

// The caller a door is told of, or one line of why the drop file cannot be
// used.
std::optional<Caller> doorCaller(const program::Options& options, std::string& error) {
  const program::DropFileReading reading = program::readDropFilePath(*options.door);
  if (!reading.file) {
    error = reading.error;
    return std::nullopt;
  }
  Caller caller;
  if (const std::optional<long> handle = reading.file->connection) {
    struct stat status {};
    if (*handle > INT32_MAX || ::fstat(static_cast<int>(*handle), &status) != 0 ||
        !S_ISSOCK(status.st_mode)) {
      error = "the drop file's socket handle " + std::to_string(*handle) +
              " is no open socket of this process";
      return std::nullopt;
    }
    caller.input = caller.output = static_cast<int>(*handle);
    // The board has negotiated the connection already.
    caller.link = std::make_shared<hosts::posix::TelnetLink>(
        hosts::posix::TelnetLink::Start::AlreadyNegotiated);
  }
  caller.session = program::doorSession(options, *reading.file);
  return caller;
}

// The style a caller's terminal is drawn in: nothing is known of it but
// what the drop file or the options say, never what TERM says.
console::TerminalStyle callerStyle(const program::Options& options, console::Charset charset) {
  console::TerminalStyle style;
  style.palette = options.palette.value_or(console::Palette::Ansi);
  style.charset = charset;
  return style;
}

// A terminal that TERM calls dumb, or does not name, would show the full
// screen's escape sequences as text; the forms go line by line there.
constexpr std::string_view kTermUnset = "TERM is not set";
constexpr std::string_view kTermNamed = "TERM is ";
constexpr std::string_view kSoPlainMode =
    ", so the forms go line by line (plain mode); --full-screen draws the full screen anyway";

std::optional<std::string> whyNoFullScreen() {
  const char* term = ::getenv("TERM");
  const std::optional<std::string_view> name =
      term != nullptr ? std::optional<std::string_view>(term) : std::nullopt;
  if (console::drawsFullScreen(name)) return std::nullopt;
  std::string why = name && !name->empty() ? std::string(kTermNamed) + std::string(*name)
                                           : std::string(kTermUnset);
  return why + std::string(kSoPlainMode);
}

}  // namespace

int main(int argc, char* argv[]) {
  hosts::posix::prepareProcess();
  // Read before the host exists: help, the version and a usage error leave
  // the terminal alone.
  const program::Command command = program::parseCommandLine(argc, argv);
  if (command.action != program::Action::Run) return program::answer(command);
  const program::Options& options = command.options;

  Caller caller;
  if (options.door) {
    std::string error;
    std::optional<Caller> door = doorCaller(options, error);
    if (!door) {
      sayError(error);
      return kExitDropFileUnusable;
    }
    caller = *door;
  } else if (options.telnet) {
    caller.session = program::telnetSession(options, peerName(STDIN_FILENO));
    caller.link =
        std::make_shared<hosts::posix::TelnetLink>(hosts::posix::TelnetLink::Start::Negotiate);
  }
  if (!enterSpool(options)) return kExitSpoolUnusable;
  const std::unique_ptr<forms::ApplicationStore> store =
      applicationStore(options, caller.session ? caller.session->caller : forms::SpoolCaller{});
  if (caller.session) {
    // A caller who hangs up is an error to write to, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
  }

  const console::emergency::HostWayOut wayOut = hosts::posix::emergency::wayOut();
  if (!options.plain && !caller.session && !options.fullScreen && ::isatty(STDOUT_FILENO) == 1) {
    if (const std::optional<std::string> why = whyNoFullScreen()) {
      sayError(*why);
      return console::emergency::runGuarded(wayOut, [&] {
        return hosts::posix::runPlainMode(options.charset, *store,
                                          {options.idle, options.lifetime});
      });
    }
  }
  if (caller.session && caller.session->plain) {
    const program::CallerSession& session = *caller.session;
    return console::emergency::runGuarded(wayOut, [&] {
      return hosts::posix::runCallerPlainMode(caller.input, caller.output, caller.link.get(),
                                              session.charset, session.limits, *store,
                                              session.prefill);
    });
  }
  if (options.plain && !caller.session) {
    return console::emergency::runGuarded(wayOut, [&] {
      return hosts::posix::runPlainMode(options.charset, *store, {options.idle, options.lifetime});
    });
  }

  // The host lives inside the guard, so an escaping exception has given the
  // terminal back before its message is written.
  return console::emergency::runGuarded(wayOut, [&] {
    if (caller.session) {
      const program::CallerSession& session = *caller.session;
      // No mouse and no title for a caller: their client may take neither,
      // and a slow link has no bytes to spare.
      hosts::posix::TerminalHost terminal(caller.input, caller.output,
                                          callerStyle(options, session.charset),
                                          console::SessionModes{}, caller.link.get());
      terminal.paceTo(session.baud);
      terminal.paceByAnswers();
      return console::runWithLimits(terminal, session.limits, [&](console::Host& host) {
        console::Console con(host);
        return menu::runProgram(con, *store, session.prefill);
      });
    }
    // The colours COLORTERM or --palette ask for, bce from terminfo, and the
    // characters --charset names (UTF-8 unless told).
    const console::TerminalStyle style = hosts::posix::terminalStyle(
        options.palette, options.charset.value_or(console::Charset::Utf8), STDOUT_FILENO);
    // A click on the menu and the wheel, unless --no-mouse; the window's
    // title while the program runs.
    const console::SessionModes modes{!options.noMouse, true};
    hosts::posix::TerminalHost terminal(STDIN_FILENO, STDOUT_FILENO, style, modes);
    terminal.paceTo(options.baud.value_or(0));
    // A terminal TERM does not name as one that draws the full screen
    // (--full-screen anyway) is asked nothing.
    if (!whyNoFullScreen()) terminal.paceByAnswers();
    // Limits only where they are asked for (an SSH login, say).
    return console::runWithLimits(terminal, {options.idle, options.lifetime},
                                  [&](console::Host& host) {
                                    console::Console con(host);
                                    return menu::runProgram(con, *store);
                                  });
  });
}
