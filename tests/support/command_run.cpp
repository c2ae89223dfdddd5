#include "support/command_run.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/scratch_directory.hpp"

namespace testing_support {

namespace {

constexpr int kExecFailed = 127;

}  // namespace

CommandResult runCommand(const std::string& program, const CommandRun& run,
                         const std::string& directory) {
  // The streams live in files beside the working directory, so the program
  // sees only what it writes itself in it.
  char pattern[] = "/tmp/appgen-command-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  const std::filesystem::path streams = pattern;
  const std::string inPath = streams / "in";
  const std::string outPath = streams / "out";
  const std::string errPath = streams / "err";
  writeFile(inPath, run.input);

  std::vector<std::string> environment = run.environment;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : run.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(kExecFailed);
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kExecFailed);
    if (chdir(directory.c_str()) != 0) _exit(kExecFailed);
    for (std::string& setting : environment) putenv(setting.data());
    execv(program.c_str(), argv.data());
    _exit(kExecFailed);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  CommandResult result;
  result.ending = WIFSIGNALED(status) ? Ending::bySignal(WTERMSIG(status))
                                      : Ending::exited(WEXITSTATUS(status));
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  std::error_code ignored;
  std::filesystem::remove_all(streams, ignored);
  return result;
}

}  // namespace testing_support
