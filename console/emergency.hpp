// The way out of an exception that escapes the program, the same on every
// host. The other ways out (a signal or console event that ends the
// program, a crash) belong to each host, which prepares what they need
// while the program runs; here the host only says what to call.
#pragma once

#include <functional>

namespace console::emergency {

// What the way out of an escaped exception calls of the host. Either may be
// left out where the host has nothing to do.
struct HostWayOut {
  // Gives the terminal back and removes the guarded temporary file, for
  // std::terminate, which comes without the unwinding that ends the host's
  // session. Must be safe to call at any point.
  void (*restoreTerminal)() = nullptr;
  // Removes the writer's guarded temporary file, if one is left, once the
  // unwinding has given the terminal back.
  void (*removeGuardedTemporary)() = nullptr;
};

// Runs the whole program: an exception that escapes `body` (or reaches
// std::terminate) ends it with status 1 and a one-line message on standard
// error, written after the terminal has been given back.
int runGuarded(const HostWayOut& host, const std::function<int()>& body);

}  // namespace console::emergency
