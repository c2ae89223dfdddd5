#include "hosts/posix/terminal_session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "hosts/posix/emergency.hpp"

namespace hosts::posix {
namespace {

constexpr std::size_t kEventChunk = 64;

termios rawMode(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// For a terminal that only shows the screen: stray typing is not echoed into
// it, and its signal keys (Ctrl+C, Ctrl+Z) still work, since the program
// reads no key from it.
termios quietMode(termios t) {
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return t;
}

// The character that suspends the job at this terminal, if it has one.
std::optional<char> suspendCharacter(const termios& t) {
  const cc_t c = t.c_cc[VSUSP];
#ifdef _POSIX_VDISABLE
  if (c == static_cast<cc_t>(_POSIX_VDISABLE)) return std::nullopt;
#endif
  return static_cast<char>(c);
}

// A pipe whose ends do not block and are not passed on to another program.
bool openSelfPipe(std::array<int, 2>& ends) {
  if (pipe(ends.data()) != 0) return false;
  for (int fd : ends) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status | O_NONBLOCK) != 0 ||
        fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      for (int end : ends) close(end);
      return false;
    }
  }
  return true;
}

}  // namespace

TerminalSession::TerminalSession(int input, int output) {
  keysFromTerminal_ = isatty(input) == 1;
  const bool outputIsTerminal = isatty(output) == 1;
  const int candidate = keysFromTerminal_ ? input : outputIsTerminal ? output : -1;
  termios found{};
  if (candidate >= 0 && tcgetattr(candidate, &found) == 0) {
    settingsFd_ = candidate;
    saved_ = found;
    session_ = keysFromTerminal_ ? rawMode(found) : quietMode(found);
  }

  const bool terminal = settingsFd_ >= 0 || outputIsTerminal;
  if (terminal && !openSelfPipe(wake_)) wake_ = {-1, -1};
  const bool jobControl = wake_[1] >= 0 && emergency::jobControlAvailable();
  if (keysFromTerminal_ && jobControl && saved_) suspendKey_ = suspendCharacter(*saved_);

  emergency::Session session;
  session.output = output;
  session.settingsFd = settingsFd_;
  if (saved_) session.settings = *saved_;
  session.wake = wake_[1];
  session.jobControl = jobControl;
  emergency::begin(session);

  enter(TCSAFLUSH);
}

TerminalSession::~TerminalSession() {
  leave();
  emergency::end();
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void TerminalSession::enter(int action) {
  if (saved_) tcsetattr(settingsFd_, action, &session_);
}

void TerminalSession::leave() {
  // Keys typed at a terminal that only showed the screen were never meant
  // for the shell: they go.
  if (saved_) tcsetattr(settingsFd_, keysFromTerminal_ ? TCSADRAIN : TCSAFLUSH, &*saved_);
}

TerminalSession::Events TerminalSession::takeEvents() {
  Events events;
  if (wake_[0] < 0) return events;
  char buffer[kEventChunk];
  for (;;) {
    const ssize_t n = read(wake_[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return events;
    for (char byte : std::string_view(buffer, static_cast<std::size_t>(n))) {
      if (byte == emergency::kSuspend) events.suspend = true;
      if (byte == emergency::kContinued) events.continued = true;
      if (byte == emergency::kResized) events.resized = true;
    }
  }
}

void TerminalSession::suspend() {
  leave();
  emergency::stopProcess();
  // Continued. Whatever happened meanwhile (a resize, settings changed) is
  // covered by entering again; the display draws everything anew.
  takeEvents();
  enter(TCSADRAIN);
}

void TerminalSession::resume() {
  enter(TCSADRAIN);
}

}  // namespace hosts::posix
