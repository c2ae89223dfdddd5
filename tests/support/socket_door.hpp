// The program started as a board's door on a socket: door32.sys (comm type
// 2) names the descriptor the door inherits, as a board that has already
// negotiated telnet hands its connection over.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

// The descriptor the door inherits its connection on, as door32.sys says.
inline constexpr int kSocketDoorHandle = 7;

// Writes door32.sys (a Courier candidate, "co Courier", 45 minutes left,
// ANSI) into `directory` and starts the built program on it there, with
// `doorEnd` as its connection and /dev/null as its standard streams (the
// board's own are nothing to the caller). The child closes `callerEnd`.
// Returns the child's pid; the caller keeps both ends in the parent.
pid_t startSocketDoor(const std::string& directory, int doorEnd, int callerEnd);

}  // namespace testing_support
