#include "hosts/posix/terminal_host.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace hosts::posix {
namespace {

// Whether what the terminal answers comes back in the keys: the keys come
// from the terminal (or connection) the screen goes to.
bool answersComeBack(int input, int output) {
  struct stat in {};
  struct stat out {};
  if (fstat(input, &in) != 0 || fstat(output, &out) != 0) return false;
  if (isatty(input) == 1 && isatty(output) == 1) return in.st_rdev == out.st_rdev;
  return S_ISSOCK(in.st_mode) && S_ISSOCK(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

// How often keys held under the notice look whether it has gone.
constexpr console::Duration kNoticeCheck{50};
// The longest wait for the terminal's last answer before it is handed back.
constexpr auto kLastAnswerWait = std::chrono::seconds(2);
// How often a screen that waits for the output to drain looks again.
constexpr console::Duration kDrainPoll{10};

}  // namespace

TerminalHost::TerminalHost(int input, int output, const console::TerminalStyle& style,
                           console::SessionModes modes, TelnetLink* link)
    : output_(output),
      display_(output_, style, modes),
      session_(input, output),
      keys_(input, session_.wakeFd(), session_.suspendKey(),
            KeyReader::Interruptions{
                [this] { handleEvents(); }, [this] { suspend(); }, [this] { display_.beep(); },
                [this] { return output_.waitingFor(); }, [this] { sendWaiting(); },
                [this](int answers) { output_.answered(answers); }},
            style.charset,
            link
                ? KeyReader::InputFilter([this](std::string_view bytes) { return fromLink(bytes); })
                : KeyReader::InputFilter()),
      link_(link),
      input_(input),
      outputFd_(output) {
  if (link_) {
    output_.useLink(link_);
    // The service's negotiation goes out before the first frame.
    output_.writeRaw(link_->takeReplies());
  }
  display_.begin();
}

std::string TerminalHost::fromLink(std::string_view bytes) {
  std::string keys = link_->receive(bytes);
  output_.writeRaw(link_->takeReplies());
  if (link_->takeResize()) display_.repaint();
  return keys;
}

TerminalHost::~TerminalHost() {
  // The bytes go out while the terminal is still in the session's mode; the
  // session then puts its settings back.
  display_.end();
  handBack();
}

void TerminalHost::paceByAnswers() {
  if (answersComeBack(input_, outputFd_)) output_.paceByAnswers();
}

void TerminalHost::handBack() {
  output_.finish();
  // The terminal's answer to the last question is read here, not by the
  // shell; a link that holds it back longer holds the program no longer.
  const auto until = KeyReader::Clock::now() + kLastAnswerWait;
  while (output_.answerDue() && !keys_.closed() && KeyReader::Clock::now() < until) {
    keys_.readOnly(kDrainPoll);
  }
}

void TerminalHost::sendWaiting() {
  if (!output_.sendWaiting()) display_.outputFailed();
  display_.endIfOutputFailed();
}

void TerminalHost::present(const console::Screen& screen) {
  // Also what failed before the first frame, at the start.
  display_.endIfOutputFailed();
  display_.present(screen, !keys_.keyWaiting());
  output_.askIfDue();
  display_.endIfOutputFailed();
}

console::ReadResult TerminalHost::readKey(console::Duration timeout) {
  // Keys act only on what is shown: under the notice they wait, unread,
  // until the terminal is large enough again.
  const auto deadline = KeyReader::Clock::now() + timeout;
  console::Duration left = timeout;
  while (display_.showsNotice()) {
    if (left <= console::Duration::zero()) return {console::ReadStatus::Timeout, {}};
    keys_.waitForEvents(std::min(left, kNoticeCheck));
    left = std::max(console::Duration::zero(),
                    std::chrono::ceil<console::Duration>(deadline - KeyReader::Clock::now()));
  }
  // While a screen waits for the output to drain, keys are read in short
  // waits, and the screen goes out as soon as the output has room for it.
  console::ReadResult read = keys_.readKey(display_.deferred() ? std::min(left, kDrainPoll) : left);
  while (read.status == console::ReadStatus::Timeout && display_.deferred()) {
    presentDeferred();
    left = std::max(console::Duration::zero(),
                    std::chrono::ceil<console::Duration>(deadline - KeyReader::Clock::now()));
    if (left == console::Duration::zero()) break;
    read = keys_.readKey(display_.deferred() ? std::min(left, kDrainPoll) : left);
  }
  if (read.status == console::ReadStatus::Key && read.key.kind == console::Key::Kind::Mouse) {
    // The terminal's row, counted from the first the view shows.
    read.key.row += display_.view().firstRow - 1;
  }
  return read;
}

void TerminalHost::sleep(console::Duration duration) {
  const auto deadline = KeyReader::Clock::now() + duration;
  while (display_.deferred()) {
    const auto left = std::chrono::ceil<console::Duration>(deadline - KeyReader::Clock::now());
    if (left <= console::Duration::zero()) return;
    keys_.sleep(std::min(left, kDrainPoll));
    presentDeferred();
  }
  const auto left = std::chrono::ceil<console::Duration>(deadline - KeyReader::Clock::now());
  if (left > console::Duration::zero()) keys_.sleep(left);
}

void TerminalHost::presentDeferred() {
  display_.presentDeferred();
  output_.askIfDue();
  display_.endIfOutputFailed();
}

void TerminalHost::beep() {
  display_.beep();
}

void TerminalHost::handleEvents() {
  const TerminalSession::Events events = session_.takeEvents();
  if (events.suspend) {
    suspend();
  } else if (events.continued) {
    // Stopped by someone else (SIGSTOP): the shell may have taken the
    // terminal meanwhile.
    session_.resume();
    display_.begin();
  } else if (events.resized) {
    display_.repaint();
  }
  output_.askIfDue();
  display_.endIfOutputFailed();
}

void TerminalHost::suspend() {
  display_.end();
  handBack();
  session_.suspend();
  // Continued: whatever the shell showed meanwhile is drawn over.
  display_.begin();
  output_.askIfDue();
  display_.endIfOutputFailed();
}

}  // namespace hosts::posix
