// The command line: one table of options, read before anything touches the
// terminal. Asking for help or the version, or a mistake on the command
// line, is answered on standard output or standard error alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/host.hpp"
#include "console/terminal_style.hpp"
#include "forms/spool.hpp"

namespace program {

inline constexpr int kExitUsage = 2;

// The renderer's own names, so the options reach the terminal's style as
// they are.
using Palette = console::Palette;
using Charset = console::Charset;

// How a Windows console is drawn: with VT sequences in 24-bit colour, or
// with the classic console's cell calls and the CGA palette in its colour
// table.
enum class ConsoleWay : std::uint8_t { Vt, Cells };

struct Options {
  bool plain = false;
  // The full screen also on a terminal that TERM calls dumb or does not name.
  bool fullScreen = false;
  // No mouse reports: a click and a drag stay the terminal's own selection.
  bool noMouse = false;
  // Unset: no colour where NO_COLOR is set or the terminal has fewer than 8
  // colours, else the CGA colours where the terminal shows direct colour,
  // else the terminal's 16 colours.
  std::optional<Palette> palette;
  // Unset: UTF-8 on the full screen, the locale's character set in plain mode.
  std::optional<Charset> charset;
  // Unset: VT sequences where the Windows console takes them with 24-bit
  // colour, else the cells. Other hosts draw as they always do.
  std::optional<ConsoleWay> console;
  // The spool directory applications go to, never replacing one; unset:
  // the current directory, where a file of the same name is replaced.
  std::optional<std::string> spool;
  // The spool's bounds; unset: forms::SpoolLimits' defaults.
  std::optional<std::uint64_t> spoolFiles;
  std::optional<std::uint64_t> spoolBytes;
  std::optional<std::uint64_t> spoolFree;
  // A board's door: the drop file that says who calls and how.
  std::optional<std::string> door;
  // A telnet service on standard input and output, one connection.
  bool telnet = false;
  // The caller's line in bits a second, which the screens are paced to;
  // unset: a door's drop file says, else no pacing.
  std::optional<long> baud;
  // How long without a key, and how long in all, before a session ends;
  // unset: 5 minutes and, for the telnet service, 30 (a door's time comes
  // from its drop file).
  std::optional<console::Duration> idle;
  std::optional<console::Duration> lifetime;
};

// Whether the program saves into a spool: asked for, or implied by a way
// of running for many callers.
bool usesSpool(const Options& options);
forms::SpoolLimits spoolLimits(const Options& options);

enum class Action { Run, Help, Version, UsageError };

struct Command {
  Action action = Action::Run;
  Options options;
  // For a usage error: the one line for standard error, without its newline.
  std::string error;
};

// Reads the options in order; --help and --version answer at once, the first
// mistake ends the reading. argv is permuted as getopt_long does.
Command parseCommandLine(int argc, char* argv[]);

std::string usageText();
std::string versionText();

// Writes the answer to a command that does not run the program and returns
// the exit status.
int answer(const Command& command);

}  // namespace program
