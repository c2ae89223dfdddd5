// The way out of an exception that escapes the program, the same on every
// host: the terminal is given back first, then one line tells what went
// wrong.
#include "console/emergency.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace console::emergency {

namespace {

constexpr int kExitUncaught = 1;
constexpr std::string_view kProgramName = "appgen";
constexpr std::string_view kUncaughtMessage = ": stopped by an unexpected error";
constexpr std::string_view kDetailSeparator = ": ";

// What std::terminate's handler calls, set while runGuarded runs: the
// handler takes no argument, so this is all it can reach.
constinit HostWayOut gTerminateWayOut{};

// One line: the message of an escaped exception, its own line breaks made spaces.
void reportUncaught(std::string_view detail) {
  std::string line(kProgramName);
  line += kUncaughtMessage;
  if (!detail.empty()) {
    line += kDetailSeparator;
    line += detail;
    std::replace(line.begin(), line.end(), '\n', ' ');
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void onTerminate() {
  if (gTerminateWayOut.restoreTerminal != nullptr) gTerminateWayOut.restoreTerminal();
  std::string detail;
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      detail = e.what();
    } catch (...) {
    }
  }
  reportUncaught(detail);
  std::_Exit(kExitUncaught);
}

}  // namespace

int runGuarded(const HostWayOut& host, const std::function<int()>& body) {
  const HostWayOut outer = gTerminateWayOut;
  gTerminateWayOut = host;
  const std::terminate_handler previous = std::set_terminate(onTerminate);
  const auto removeTemporary = [&host] {
    if (host.removeGuardedTemporary != nullptr) host.removeGuardedTemporary();
  };
  int status = kExitUncaught;
  try {
    status = body();
  } catch (const std::exception& e) {
    // The terminal session ended with the unwinding; the terminal is back.
    removeTemporary();
    reportUncaught(e.what());
  } catch (...) {
    removeTemporary();
    reportUncaught({});
  }
  std::set_terminate(previous);
  gTerminateWayOut = outer;
  return status;
}

}  // namespace console::emergency
