#include "hosts/posix/emergency.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

namespace hosts::posix::emergency {
namespace {

// Signals whose default action ends the process. One that was ignored when
// the program started (nohup, a script's background job) stays ignored.
constexpr std::array kEndingSignals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                    SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
// The signals of a crash, always caught.
constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGSYS};
// Signals that ask the host for work: a resize, a suspend, a continue.
constexpr std::array kEventSignals{SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::size_t kHandledSignals =
    kEndingSignals.size() + kCrashSignals.size() + kEventSignals.size();

// A crash from a stack overflow needs a stack of its own to run on.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

struct RestoreBytes {
  std::array<char, kMaxRestoreBytes> data{};
  std::size_t size = 0;
};

struct Installed {
  int signal = 0;
  struct sigaction previous {};
};

// The program's only global state, because a signal handler can reach
// nothing else. The session and the handler table change only while no
// handler of ours is installed. The restore sequence lives in two buffers:
// the spare one is filled and then made current with one atomic store, so a
// handler always finds a whole sequence. The temporary path is armed only
// once it is complete.
struct State {
  std::atomic<bool> active{false};
  Session session{};
  std::array<RestoreBytes, 2> restore{};
  std::atomic<int> currentRestore{0};
  std::array<char, kMaxTemporaryPath + 1> temporary{};
  std::atomic<bool> temporarySet{false};
  std::array<Installed, kHandledSignals> installed{};
  std::size_t installedCount = 0;
  bool ownStack = false;
};

constinit State gState;
alignas(16) constinit std::array<char, kAlternateStackBytes> gAlternateStack{};

// Write loop for the handlers: no allocation, gives up on any error but an
// interruption (the terminal may be gone).
void writeAllSafe(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s : kCrashSignals) sigaddset(&set, s);
  for (int s : kEventSignals) sigaddset(&set, s);
  return set;
}

// Ends the process with `signal` and its default action, so that the parent
// sees which signal it was.
[[noreturn]] void dieOf(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // a signal whose default action did not end the process
}

// Holds back the signals that end the program while it lives.
class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t held = endingSignals();
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// Makes `path` the file an ending signal removes, unless it is too long to
// keep.
void guardTemporaryFile(std::string_view path) {
  gState.temporarySet = false;
  if (path.size() > kMaxTemporaryPath) return;
  std::copy(path.begin(), path.end(), gState.temporary.begin());
  gState.temporary[path.size()] = '\0';
  gState.temporarySet = true;
}

void removeTemporaryFile() {
  if (gState.temporarySet.exchange(false)) unlink(gState.temporary.data());
}

void onEndingSignal(int signal) {
  restoreTerminal();
  dieOf(signal);
}

void onEventSignal(int signal) {
  const int savedErrno = errno;
  const char event = signal == SIGWINCH ? kResized : signal == SIGTSTP ? kSuspend : kContinued;
  // A full pipe loses the byte, not the event: one byte already waits.
  if (gState.session.wake >= 0 && write(gState.session.wake, &event, 1) < 0) {
  }
  errno = savedErrno;
}

void install(int signal, void (*handler)(int), bool keepIgnored) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  if (keepIgnored && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handledSet();  // no handler of ours interrupts another
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  if (sigaction(signal, &action, nullptr) != 0) return;
  gState.installed[gState.installedCount++] = Installed{signal, previous};
}

void setUpAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = gAlternateStack.data();
  ours.ss_size = gAlternateStack.size();
  gState.ownStack = sigaltstack(&ours, nullptr) == 0;
}

void takeDownAlternateStack() {
  if (!gState.ownStack) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  gState.ownStack = false;
}

}  // namespace

void begin(const Session& session) {
  if (gState.active) end();
  gState.session = session;
  setUpAlternateStack();
  gState.active = true;
  for (int s : kEndingSignals) install(s, onEndingSignal, true);
  for (int s : kCrashSignals) install(s, onEndingSignal, false);
  if (session.wake >= 0) {
    install(SIGWINCH, onEventSignal, false);
    install(SIGCONT, onEventSignal, false);
    if (session.jobControl) install(SIGTSTP, onEventSignal, true);
  }
}

void end() {
  if (!gState.active) return;
  while (gState.installedCount > 0) {
    const Installed& entry = gState.installed[--gState.installedCount];
    sigaction(entry.signal, &entry.previous, nullptr);
  }
  gState.active = false;
  gState.session = Session{};
  takeDownAlternateStack();
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

sigset_t handledSignals() {
  sigset_t set = endingSignals();
  for (int s : kCrashSignals) sigaddset(&set, s);
  for (int s : kEventSignals) sigaddset(&set, s);
  return set;
}

bool jobControlAvailable() {
  struct sigaction current {};
  return sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
}

void stopProcess() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &only, &before);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

void setRestoreSequence(std::string_view bytes) {
  if (bytes.size() > kMaxRestoreBytes) return;
  const int spare = 1 - gState.currentRestore.load();
  RestoreBytes& target = gState.restore[static_cast<std::size_t>(spare)];
  std::copy(bytes.begin(), bytes.end(), target.data.begin());
  target.size = bytes.size();
  gState.currentRestore.store(spare);
}

void restoreTerminal() {
  const int savedErrno = errno;
  if (gState.active) {
    const Session& s = gState.session;
    const RestoreBytes& bytes =
        gState.restore[static_cast<std::size_t>(gState.currentRestore.load())];
    if (s.output >= 0) writeAllSafe(s.output, bytes.data.data(), bytes.size);
    if (s.settingsFd >= 0) tcsetattr(s.settingsFd, TCSANOW, &s.settings);
  }
  removeTemporaryFile();
  errno = savedErrno;
}

std::string guardTemporary(const std::function<std::string()>& create) {
  // A signal that ends the program removes the file; none can come between
  // its creation and its guarding.
  const HeldSignals held;
  std::string path = create();
  if (!path.empty()) guardTemporaryFile(path);
  return path;
}

void releaseTemporary() {
  gState.temporarySet = false;
}

void removeGuardedTemporary() {
  removeTemporaryFile();
}

console::emergency::HostWayOut wayOut() {
  return {restoreTerminal, removeGuardedTemporary};
}

}  // namespace hosts::posix::emergency
