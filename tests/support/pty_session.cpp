#include "support/pty_session.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr std::chrono::milliseconds kExitPoll{10};
constexpr int kExecFailed = 127;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal(int rows, int columns) : screen_(rows, columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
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
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("write to the pseudo-terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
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
    screen_.feed(bytes);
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

PtySession::PtySession(const std::string& program, int rows, int columns)
    : terminal_(rows, columns) {
  if (access(program.c_str(), X_OK) != 0) fail(("cannot run " + program).c_str());
  before_ = terminal_.settings();
  char pattern[] = "/tmp/appgen-pty-XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail("mkdtemp");
  directory_ = pattern;

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // The child: the slave becomes its controlling terminal and stdio.
    close(terminal_.master());
    if (login_tty(terminal_.slave()) != 0 || chdir(directory_.c_str()) != 0) _exit(kExecFailed);
    setenv("TERM", "xterm-256color", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(kExecFailed);
  }
}

PtySession::~PtySession() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::optional<int> PtySession::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    terminal_.pump(kExitPoll);
  }
  // Everything the program wrote before it ended.
  while (terminal_.pump(std::chrono::milliseconds::zero())) {
  }
  return status_;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace testing_support
