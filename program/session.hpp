// What a session for a caller of a board or a telnet service is told by the
// command line and the drop file: the characters, full screen or plain,
// its limits, who the caller is for the spool's log, and the answers that
// stand typed in the handle and real name lines.
#pragma once

#include <optional>
#include <string>

#include "console/terminal_style.hpp"
#include "console/timed_host.hpp"
#include "forms/form.hpp"
#include "forms/spool.hpp"
#include "program/drop_file.hpp"
#include "program/options.hpp"

namespace program {

inline constexpr console::Duration kDefaultIdle = std::chrono::minutes(5);
inline constexpr console::Duration kDefaultTelnetLifetime = std::chrono::minutes(30);

struct CallerSession {
  console::Charset charset = console::Charset::Cp437;
  bool plain = false;  // an ASCII caller: plain mode, echoed by the program
  console::SessionLimits limits;
  forms::SpoolCaller caller;
  forms::Prefill prefill;
  long baud = 0;  // the caller's line, bits a second; 0: not known
};

// For a door: CP437 unless --charset says otherwise, plain mode for an
// ASCII caller, the caller's minutes left (or --lifetime, the shorter) and
// --idle (5 minutes unless told).
CallerSession doorSession(const Options& options, const DropFile& drop);

// For the telnet service: UTF-8 unless --charset says otherwise, --idle and
// --lifetime (5 and 30 minutes unless told); `peer` is the caller's address.
CallerSession telnetSession(const Options& options, const std::string& peer);

// The drop file read from `path`; none with one line of why not.
DropFileReading readDropFilePath(const std::string& path);

}  // namespace program
