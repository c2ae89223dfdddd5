// The built program run as a command from a script would run it: standard
// input from given bytes, standard output and standard error collected, in
// a fresh working directory, no terminal anywhere.
#pragma once

#include <string>
#include <vector>

#include "support/pty_session.hpp"

namespace testing_support {

struct CommandResult {
  Ending ending;
  std::string out;
  std::string err;
};

struct CommandRun {
  std::vector<std::string> arguments;
  std::string input;
  // NAME=value settings added to the environment.
  std::vector<std::string> environment{};
};

// Runs `program` in `directory` (which must exist) and waits for it.
CommandResult runCommand(const std::string& program, const CommandRun& run,
                         const std::string& directory);

}  // namespace testing_support
