#include "support/hostile_places.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "support/scratch_directory.hpp"

extern char** environ;

namespace testing_support {
namespace {

constexpr int kExecFailed = 127;
constexpr std::string_view kNobody = "nobody";
constexpr std::size_t kFillChunk = 4096;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::filesystem::path freshDirectory(std::string_view stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  return pattern;
}

std::string quoted(const std::filesystem::path& path) {
  std::string s = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      s += "'\\''";
    } else {
      s += c;
    }
  }
  return s + "'";
}

void removeAll(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The tests' own environment with each NAME=value of `settings` in place
// of the variable of that name.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    const std::string_view name = variable.substr(0, variable.find('='));
    const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& s) {
      return std::string_view(s).substr(0, s.find('=')) == name;
    });
    if (!replaced) environment.emplace_back(variable);
  }
  return environment;
}

}  // namespace

int runCommand(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  if (status < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

MountedDirectory::MountedDirectory(MountedDirectory&& other) noexcept
    : path_(std::move(other.path_)),
      image_(std::move(other.image_)),
      mounted_(other.mounted_),
      whyNot_(std::move(other.whyNot_)) {
  other.path_.clear();
  other.image_.clear();
  other.mounted_ = false;
}

MountedDirectory::~MountedDirectory() {
  // Whatever the test left on it goes with the file system.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) removeAll(path_);
  if (!image_.empty()) removeAll(image_);
}

MountedDirectory MountedDirectory::tmpfs(int kib, int inodes) {
  MountedDirectory d;
  d.path_ = freshDirectory("appgen-tmpfs");
  if (geteuid() != 0) {
    d.whyNot_ = "mounting a small tmpfs needs root";
    return d;
  }
  const std::string options =
      "size=" + std::to_string(kib) + "k,nr_inodes=" + std::to_string(inodes) + ",mode=0777";
  if (mount("tmpfs", d.path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    d.whyNot_ = std::string("this machine does not mount a tmpfs: ") + std::strerror(errno);
    return d;
  }
  d.mounted_ = true;
  return d;
}

MountedDirectory MountedDirectory::ext4Image(int kib) {
  MountedDirectory d;
  d.path_ = freshDirectory("appgen-ext4");
  d.image_ = d.path_.string() + ".img";
  if (geteuid() != 0) {
    d.whyNot_ = "mounting an ext4 image needs root";
    return d;
  }
  if (runCommand("truncate -s " + std::to_string(kib) + "K " + quoted(d.image_)) != 0 ||
      runCommand("mkfs.ext4 -q -F " + quoted(d.image_)) != 0) {
    d.whyNot_ = "cannot make an ext4 image (mkfs.ext4 from e2fsprogs)";
    return d;
  }
  if (runCommand("mount -o loop " + quoted(d.image_) + " " + quoted(d.path_)) != 0) {
    d.whyNot_ = "this machine does not mount an image on a loop device";
    return d;
  }
  d.mounted_ = true;
  return d;
}

AppendOnlyDirectory::AppendOnlyDirectory() {
  if (geteuid() != 0) {
    whyNot_ = "setting the append-only attribute (chattr +a) needs root";
    return;
  }
  path_ = freshDirectory("appgen-append-only");
  if (runCommand("chattr +a " + quoted(path_)) == 0) {
    appendOnly_ = true;
    return;
  }
  // The temporary directory's file system (tmpfs, overlay) has no such
  // attribute: an ext4 file system of its own has.
  removeAll(path_);
  constexpr int kImageKib = 1024;
  image_.emplace(MountedDirectory::ext4Image(kImageKib));
  if (!image_->ready()) {
    whyNot_ = "the temporary directory's file system has no append-only attribute, and " +
              image_->whyNot();
    path_.clear();
    return;
  }
  path_ = image_->path() / "append-only";
  if (mkdir(path_.c_str(), 0777) != 0) fail("mkdir");
  if (runCommand("chattr +a " + quoted(path_)) != 0) {
    whyNot_ = "chattr +a (e2fsprogs) does not work on this machine, even on ext4";
    return;
  }
  appendOnly_ = true;
}

AppendOnlyDirectory::~AppendOnlyDirectory() {
  if (appendOnly_) runCommand("chattr -R -a " + quoted(path_));
  if (!image_ && !path_.empty()) removeAll(path_);
}

RunUser RunUser::unprivileged() {
  if (geteuid() != 0) return {geteuid(), getegid()};
  const passwd* user = getpwnam(std::string(kNobody).c_str());
  if (user == nullptr) throw std::runtime_error("no user nobody");
  return {user->pw_uid, user->pw_gid};
}

void fillUp(const std::filesystem::path& directory, bool inodes) {
  const std::string filler = (directory / "filler").string();
  if (inodes) {
    for (int i = 0;; ++i) {
      const int fd =
          ::open((filler + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        if (errno == ENOSPC) return;
        fail("filling the inodes");
      }
      ::close(fd);
    }
  }
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) fail("filling the space");
  const std::string chunk(kFillChunk, 'f');
  for (;;) {
    if (::write(fd, chunk.data(), chunk.size()) < 0) {
      if (errno == ENOSPC) break;
      fail("filling the space");
    }
  }
  // The last partial chunk, a byte at a time.
  while (::write(fd, "f", 1) == 1) {
  }
  ::close(fd);
}

std::vector<std::string> withFileCalls(std::vector<std::string> settings) {
  settings.push_back(std::string("LD_PRELOAD=") + APPGEN_FILE_CALLS_PRELOAD);
  // A program built with AddressSanitizer wants its runtime loaded first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                     (asan != nullptr && *asan != '\0' ? ":" : "") + "verify_asan_link_order=0");
  return settings;
}

ProgramResult runProgram(const ProgramRun& run) {
  const std::filesystem::path outputs = freshDirectory("appgen-run");
  const std::filesystem::path keysPath = outputs / "keys";
  const std::filesystem::path errorsPath = outputs / "errors";
  writeFile(keysPath, run.keys);

  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls.
  std::string program = APPGEN_BINARY;
  if (run.user && geteuid() == 0) {
    // The other user may not reach the build tree (a checkout under a home
    // directory of mode 0700): that user runs a copy of the program.
    const std::filesystem::path copy = outputs / "appgen";
    std::filesystem::copy_file(program, copy);
    if (chmod(outputs.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
      fail("making the program's copy runnable");
    }
    program = copy.string();
  }
  std::vector<std::string> settings = run.environment;
  const std::string preload = std::string("LD_PRELOAD=") + APPGEN_FILE_CALLS_PRELOAD;
  for (std::string& setting : settings) {
    if (setting != preload || !run.user || geteuid() != 0) continue;
    // The same for the library the program loads.
    const std::filesystem::path copy = outputs / "file_calls.so";
    std::filesystem::copy_file(APPGEN_FILE_CALLS_PRELOAD, copy);
    if (chmod(copy.c_str(), 0755) != 0) fail("making the library's copy loadable");
    setting = "LD_PRELOAD=" + copy.string();
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : run.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment = environmentWith(settings);
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  const int keys = ::open(keysPath.c_str(), O_RDONLY | O_CLOEXEC);
  int screen = -1;
  int shown = -1;  // the test's end of the pipe
  if (run.output == ProgramRun::Output::Pipe) {
    int ends[2];
    if (pipe(ends) != 0) fail("pipe");
    shown = ends[0];
    screen = ends[1];
    fcntl(shown, F_SETFD, FD_CLOEXEC);
    fcntl(screen, F_SETFD, FD_CLOEXEC);
  } else if (run.output == ProgramRun::Output::Full) {
    screen = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (run.output == ProgramRun::Output::HungUpTerminal) {
    // A pseudo-terminal whose other side is gone, and which is nobody's
    // controlling terminal, so no SIGHUP comes of it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
    screen = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::close(master);
  } else if (run.output == ProgramRun::Output::BrokenPipe) {
    int ends[2];
    if (pipe(ends) != 0) fail("pipe");
    ::close(ends[0]);
    screen = ends[1];
    fcntl(screen, F_SETFD, FD_CLOEXEC);
  }
  const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (keys < 0 || errors < 0 || (run.output != ProgramRun::Output::Closed && screen < 0)) {
    fail("opening the program's files");
  }

  const pid_t child = fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    if (run.inputClosed) {
      close(STDIN_FILENO);
    } else {
      dup2(keys, STDIN_FILENO);
    }
    if (screen >= 0) {
      dup2(screen, STDOUT_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    if (run.errorsClosed) {
      close(STDERR_FILENO);
    } else {
      dup2(errors, STDERR_FILENO);
    }
    if (chdir(run.directory.c_str()) != 0) _exit(kExecFailed);
    // An ignored signal stays ignored across exec.
    if (run.output == ProgramRun::Output::BrokenPipe) signal(SIGPIPE, SIG_IGN);
    if (run.fileSizeLimit) {
      const rlimit limit{*run.fileSizeLimit, *run.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kExecFailed);
    }
    if (run.user && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(run.user->gid) != 0 || setuid(run.user->uid) != 0) {
        _exit(kExecFailed);
      }
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(kExecFailed);
  }
  for (int fd : {keys, screen, errors}) {
    if (fd >= 0) ::close(fd);
  }
  if (run.whileRunning) run.whileRunning(child);
  std::string screenBytes;
  std::thread reader([&] {
    if (shown < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(shown, buffer, sizeof buffer);
      if (n > 0) {
        screenBytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(shown);
  });

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      reader.join();
      removeAll(outputs);
      throw std::runtime_error("the program did not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  ProgramResult result;
  result.ending = WIFSIGNALED(status) ? Ending::bySignal(WTERMSIG(status))
                                      : Ending::exited(WEXITSTATUS(status));
  reader.join();  // the pipe ends with the program
  result.screen = std::move(screenBytes);
  result.errors = readFile(errorsPath);
  removeAll(outputs);
  return result;
}

}  // namespace testing_support
