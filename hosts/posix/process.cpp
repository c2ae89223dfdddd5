#include "hosts/posix/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "hosts/posix/emergency.hpp"

namespace hosts::posix {
namespace {

constexpr const char* kNullDevice = "/dev/null";

struct StandardDescriptor {
  int fd;
  int flags;  // how it is opened on the null device when closed
};
constexpr std::array<StandardDescriptor, 3> kStandardDescriptors{{
    {STDIN_FILENO, O_RDONLY},
    {STDOUT_FILENO, O_RDONLY},  // a write fails (EBADF), as on the closed descriptor
    {STDERR_FILENO, O_WRONLY},
}};

bool isOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

void prepareProcess() {
  // In order: open() takes the lowest free descriptor, so each lands on
  // the one that was closed.
  for (const StandardDescriptor& d : kStandardDescriptors) {
    if (isOpen(d.fd)) continue;
    const int fd = open(kNullDevice, d.flags);
    if (fd >= 0 && fd != d.fd) {
      dup2(fd, d.fd);
      close(fd);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  // A mask inherited from whatever started the program (a board's node
  // runner, a test harness) would leave a hang-up or a kill unanswered and
  // the terminal never given back: the signals the program acts on are let
  // through. Those it holds back itself, it holds back later, for a moment.
  const sigset_t handled = emergency::handledSignals();
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

}  // namespace hosts::posix
