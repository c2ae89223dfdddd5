// Plain mode for a board's ASCII caller: the caller's connection (a board's
// pty or pipes, or a telnet socket) has no line editing of its own, so the
// program echoes what is typed and edits the line itself (Backspace and
// DEL delete, Escape empties the line, Enter ends it, Ctrl+C breaks off),
// writes CR LF line ends, and keeps the session's limits: a line of notice
// a minute before the idle or time limit, and at the limit a last line and
// the end of input, so a form in progress writes nothing.
#pragma once

#include "console/timed_host.hpp"
#include "forms/application_store.hpp"
#include "forms/form.hpp"
#include "hosts/posix/telnet_link.hpp"

namespace hosts::posix {

// Runs plain mode in `charset` on the caller's connection and returns the exit
// status. `link` is the telnet protocol on a socket, or none.
int runCallerPlainMode(int input, int output, TelnetLink* link, console::Charset charset,
                       const console::SessionLimits& limits, forms::ApplicationStore& store,
                       const forms::Prefill& prefill);

}  // namespace hosts::posix
