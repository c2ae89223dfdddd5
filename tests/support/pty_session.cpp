#include "support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

constexpr std::chrono::milliseconds kExitPoll{10};
constexpr int kExecFailed = 127;
constexpr char kStoppedState = 'T';
constexpr char kRunningState = 'R';
constexpr char kSleepingState = 'S';
constexpr char kDiskSleepState = 'D';

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Writes all of `bytes` to `fd`, or fails saying `what`.
void writeAll(int fd, std::string_view bytes, const char* what) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(what);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void moveTo(int from, int to) {
  if (from != to) {
    dup2(from, to);
    close(from);
  }
}

// Ends this process the way `status` says the program ended.
[[noreturn]] void endAs(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    kill(getpid(), signal);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kExecFailed);
}

}  // namespace

PseudoTerminal::PseudoTerminal(int rows, int columns) : screen_(rows, columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  closeMaster();
  if (slave_ >= 0) close(slave_);
}

void PseudoTerminal::closeMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

termios PseudoTerminal::settings() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) fail("tcgetattr");
  return t;
}

void PseudoTerminal::send(std::string_view bytes) {
  writeAll(master_, bytes, "write to the pseudo-terminal");
}

void PseudoTerminal::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  screen_.resize(rows, columns);
}

bool PseudoTerminal::pump(std::chrono::milliseconds wait) {
  bool any = false;
  int timeout = static_cast<int>(wait.count());
  for (;;) {
    pollfd fd{master_, POLLIN, 0};
    const int ready = poll(&fd, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) return any;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    output_ += bytes;
    screen_.feed(cp437_ ? utf8FromCp437(bytes) : std::string(bytes));
    any = true;
    timeout = 0;  // take what else is there, then stop
  }
}

bool PseudoTerminal::waitFor(const ScreenCondition& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(screen_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    pump(left);
  }
  return true;
}

void PrintTo(const Ending& ending, std::ostream* out) {
  if (ending.signalled) {
    *out << "killed by signal " << ending.value << " (" << strsignal(ending.value) << ")";
  } else {
    *out << "exit status " << ending.value;
  }
}

PtySession::PtySession(const std::string& program, int rows, int columns)
    : PtySession(program, Launch{rows, columns}) {}

PtySession::PtySession(const std::string& program, const Launch& launch)
    : terminal_(launch.rows, launch.columns) {
  if (access(program.c_str(), X_OK) != 0) fail(("cannot run " + program).c_str());
  if (launch.cp437Terminal) terminal_.readAsCp437();
  before_ = terminal_.settings();
  char pattern[] = "/tmp/appgen-pty-XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail("mkdtemp");
  directory_ = pattern;
  errorsPath_ = directory_ + ".errors";
  screenPath_ = directory_ + ".screen";

  // Made before the fork: the child only calls what is safe there.
  std::vector<std::string> environment = launch.environment;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : launch.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  int keys[2] = {-1, -1};
  if (launch.keys == KeysFrom::Pipe && pipe2(keys, O_CLOEXEC) != 0) fail("pipe");
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) fail("pipe");

  shell_ = fork();
  if (shell_ < 0) fail("fork");
  if (shell_ == 0) {
    // The stand-in shell: the session leader, the terminal its controlling
    // terminal. Only async-signal-safe calls from here on.
    close(terminal_.master());
    close(report[0]);
    if (keys[1] >= 0) close(keys[1]);
    const int slave = terminal_.slave();
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(kExecFailed);

    const pid_t app = fork();
    if (app < 0) _exit(kExecFailed);
    if (app == 0) {
      // The program: a job of its own, in the foreground.
      setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave, getpid());
      ::signal(SIGTTOU, SIG_DFL);
      sigset_t blocked;
      sigemptyset(&blocked);
      for (int signal : launch.blockedSignals) sigaddset(&blocked, signal);
      sigprocmask(SIG_SETMASK, &blocked, nullptr);
      const int in = launch.keys == KeysFrom::Closed ? -1 : keys[0] >= 0 ? keys[0] : dup(slave);
      const int out = launch.screen == ScreenTo::File
                          ? open(screenPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                          : dup(slave);
      const int err = open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if ((in < 0 && launch.keys != KeysFrom::Closed) || out < 0 || err < 0) _exit(kExecFailed);
      if (in >= 0) moveTo(in, STDIN_FILENO);
      moveTo(out, STDOUT_FILENO);
      moveTo(err, STDERR_FILENO);
      if (in < 0) close(STDIN_FILENO);
      if (chdir(directory_.c_str()) != 0) _exit(kExecFailed);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      for (std::string& setting : environment) {
        if (setting.find('=') == std::string::npos) {
          unsetenv(setting.c_str());
        } else {
          putenv(setting.data());
        }
      }
      execv(program.c_str(), argv.data());
      _exit(kExecFailed);
    }
    setpgid(app, app);
    // The shell outlives a hang-up of the terminal, to tell how the program ended.
    ::signal(SIGHUP, SIG_IGN);
    if (keys[0] >= 0) close(keys[0]);
    if (write(report[1], &app, sizeof app) != static_cast<ssize_t>(sizeof app)) _exit(kExecFailed);
    close(report[1]);
    int status = 0;
    while (waitpid(app, &status, 0) < 0) {
      if (errno != EINTR) _exit(kExecFailed);
    }
    endAs(status);
  }

  close(report[1]);
  if (keys[0] >= 0) close(keys[0]);
  input_ = keys[1];
  ssize_t got;
  do got = read(report[0], &app_, sizeof app_);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != static_cast<ssize_t>(sizeof app_)) fail("starting the program");
}

PtySession::~PtySession() {
  if (input_ >= 0) close(input_);
  if (!ending_ && shell_ > 0) {
    if (app_ > 0) kill(app_, SIGKILL);
    kill(shell_, SIGKILL);
    waitpid(shell_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
  std::filesystem::remove(errorsPath_, ignored);
  std::filesystem::remove(screenPath_, ignored);
}

void PtySession::sendToInput(std::string_view bytes) {
  writeAll(input_, bytes, "write to the program's input");
}

std::size_t PtySession::offerToInput(std::string_view bytes, std::chrono::milliseconds patience) {
  const int flags = fcntl(input_, F_GETFL);
  if (flags < 0 || fcntl(input_, F_SETFL, flags | O_NONBLOCK) != 0) fail("O_NONBLOCK");
  std::size_t taken = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (taken < bytes.size() && std::chrono::steady_clock::now() - lastProgress < patience) {
    const ssize_t n = write(input_, bytes.data() + taken, bytes.size() - taken);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      lastProgress = std::chrono::steady_clock::now();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      fail("write to the program's input");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  fcntl(input_, F_SETFL, flags);
  return taken;
}

void PtySession::closeInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void PtySession::sendSignal(int signal) {
  if (kill(app_, signal) != 0) fail("kill");
}

char PtySession::processState() const {
  // /proc/<pid>/stat: "pid (name) state ..."; the name may hold anything.
  const std::string stat = contentOf("/proc/" + std::to_string(app_) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

bool PtySession::waitStopped(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (processState() != kStoppedState) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    terminal_.pump(kExitPoll);
  }
  return true;
}

bool PtySession::waitRunning(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const char state = processState();
    if (state == kRunningState || state == kSleepingState || state == kDiskSleepState) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    terminal_.pump(kExitPoll);
  }
}

std::optional<Ending> PtySession::waitEnd(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ending_) {
    int raw = 0;
    const pid_t done = waitpid(shell_, &raw, WNOHANG);
    if (done == shell_) {
      ending_ =
          WIFSIGNALED(raw) ? Ending::bySignal(WTERMSIG(raw)) : Ending::exited(WEXITSTATUS(raw));
      break;
    }
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    terminal_.pump(kExitPoll);
  }
  // Everything the program wrote before it ended.
  if (terminal_.master() >= 0) {
    while (terminal_.pump(std::chrono::milliseconds::zero())) {
    }
  }
  return ending_;
}

std::optional<int> PtySession::waitExit(std::chrono::milliseconds timeout) {
  const std::optional<Ending> ending = waitEnd(timeout);
  if (!ending) return std::nullopt;
  return ending->signalled ? 128 + ending->value : ending->value;
}

std::vector<std::string> PtySession::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string PtySession::errors() const {
  return contentOf(errorsPath_);
}

std::string PtySession::screenFile() const {
  return contentOf(screenPath_);
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace testing_support
