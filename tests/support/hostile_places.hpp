// Places where the file system works against the program, and the built
// program run in them, or anywhere, as a script runs it, with its keys from
// a file: a tmpfs of a few kilobytes or a few inodes, a directory whose
// entries can never be renamed or removed (append-only), a limit on the
// size of a file, another user than root.
// What the machine cannot provide (no root, no such file system feature) is
// told by whyNot(), for the test to skip with the reason.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_session.hpp"

namespace testing_support {

// Runs `command` through /bin/sh with its output thrown away; its exit
// status, or -1 when it could not run.
int runCommand(const std::string& command);

// A directory of the test's own on a file system mounted for it, removed
// with everything on it at the end.
class MountedDirectory {
 public:
  MountedDirectory(const MountedDirectory&) = delete;
  MountedDirectory& operator=(const MountedDirectory&) = delete;
  ~MountedDirectory();

  // A tmpfs with room for `kib` KiB of data and `inodes` inodes (its root
  // directory takes one). Needs root.
  static MountedDirectory tmpfs(int kib, int inodes);
  // An ext4 file system in an image file of `kib` KiB on a loop device.
  // Needs root and a loop device.
  static MountedDirectory ext4Image(int kib);

  MountedDirectory(MountedDirectory&& other) noexcept;

  bool ready() const { return whyNot_.empty(); }
  const std::string& whyNot() const { return whyNot_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  MountedDirectory() = default;

  std::filesystem::path path_;
  std::filesystem::path image_;
  bool mounted_ = false;
  std::string whyNot_;
};

// A fresh directory whose entries can be created and written but never
// renamed or removed (the append-only attribute, chattr +a). Made under the
// system's temporary directory when its file system knows the attribute,
// else on a small ext4 image. Needs root.
class AppendOnlyDirectory {
 public:
  AppendOnlyDirectory();
  ~AppendOnlyDirectory();
  AppendOnlyDirectory(const AppendOnlyDirectory&) = delete;
  AppendOnlyDirectory& operator=(const AppendOnlyDirectory&) = delete;

  bool ready() const { return whyNot_.empty(); }
  const std::string& whyNot() const { return whyNot_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::optional<MountedDirectory> image_;
  std::filesystem::path path_;
  bool appendOnly_ = false;
  std::string whyNot_;
};

// The user a test runs the program as when it must not be root: `nobody`
// when the tests run as root, else the tests' own user.
struct RunUser {
  uid_t uid;
  gid_t gid;
  static RunUser unprivileged();
};

// Fills the file system holding `directory` with a file of that name until
// it has no byte left (or no inode, when `inodes` is true).
void fillUp(const std::filesystem::path& directory, bool inodes);

// How the program is run: in `directory` with `arguments`, its standard
// input the bytes of `keys` (a file), its standard output a pipe the test
// reads (no limit on a file's size applies to it), /dev/full, a terminal
// that has hung up (every write fails with an I/O error), a pipe whose
// reader has gone, with SIGPIPE ignored (every write fails with EPIPE), or
// closed.
struct ProgramRun {
  std::filesystem::path directory;
  std::string keys;
  std::vector<std::string> arguments{};
  // NAME=value settings in place of the tests' own variables of that name.
  std::vector<std::string> environment{};
  bool inputClosed = false;  // no standard input at all instead of `keys`
  enum class Output { Pipe, Full, HungUpTerminal, BrokenPipe, Closed } output = Output::Pipe;
  bool errorsClosed = false;            // no standard error
  std::optional<rlim_t> fileSizeLimit;  // bytes (ulimit -f counts KiB)
  std::optional<RunUser> user;          // else as the tests' own user
  // Called with the program's process id once it runs, before the wait for
  // its end (to signal it at a chosen moment).
  std::function<void(pid_t)> whileRunning{};
};

// NAME=value settings that load the tests' interposer of file calls
// (hosts/posix/tests/preload/file_calls.cpp) into the program, with its own `settings`
// (APPGEN_CALLS_...).
std::vector<std::string> withFileCalls(std::vector<std::string> settings);

struct ProgramResult {
  Ending ending;
  std::string screen;  // what it wrote to standard output, through the pipe
  std::string errors;  // what it wrote to standard error
};

// Runs the built program to its end (killed after kScreenWait).
ProgramResult runProgram(const ProgramRun& run);

}  // namespace testing_support
