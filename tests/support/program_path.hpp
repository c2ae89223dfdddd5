// Where a program the tests drive (tmux, telnet, socat, GNU screen) stands
// in PATH, for a test that skips itself where it is not installed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

// The first executable `program` in PATH (/usr/bin:/bin where PATH is not
// set); nothing where there is none.
inline std::optional<std::string> findInPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + std::string(program);
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace testing_support
