#include "hosts/posix/key_reader.hpp"

#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <utility>

namespace hosts::posix {
namespace {

using console::ReadStatus;

constexpr std::size_t kReadChunk = 256;
// A sequence cut at the end of a read is completed by at most this many
// further reads of what has already arrived.
constexpr int kReadsPerWake = 4;

// The longest single wait; the callers wait again for what is left.
constexpr auto kLongestWait = std::chrono::seconds(60);

// The time left, for pselect(), to the nanosecond: the wait ends neither
// before the moment nor, as whole milliseconds would make it, up to one
// later, each time a key or a signal breaks into it.
timespec exactTimeout(KeyReader::Clock::duration d) {
  if (d <= d.zero()) return timespec{0, 0};
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<decltype(d)>(d, kLongestWait))
          .count();
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  return timespec{static_cast<time_t>(ns / kPerSecond), static_cast<long>(ns % kPerSecond)};
}

// Which of two descriptors can be read, and whether the output has room.
struct Ready {
  bool interrupted = false;  // by a signal: nothing is known
  bool failed = false;       // the wait itself failed
  bool first = false;
  bool second = false;
  bool room = false;
};

// Waits at most `left` until `first` or `second` can be read (or has hung
// up, which a read then tells), or `output` can be written. A descriptor
// of -1 stands for none.
Ready waitReady(int first, int second, int output, KeyReader::Clock::duration left) {
  Ready result;
  int ready = 0;
  if (first < FD_SETSIZE && second < FD_SETSIZE && output < FD_SETSIZE) {
    fd_set set;
    fd_set writable;
    FD_ZERO(&set);
    FD_ZERO(&writable);
    if (first >= 0) FD_SET(first, &set);
    if (second >= 0) FD_SET(second, &set);
    if (output >= 0) FD_SET(output, &writable);
    const timespec wait = exactTimeout(left);
    ready =
        pselect(std::max({first, second, output}) + 1, &set, &writable, nullptr, &wait, nullptr);
    if (ready > 0) {
      result.first = first >= 0 && FD_ISSET(first, &set);
      result.second = second >= 0 && FD_ISSET(second, &set);
      result.room = output >= 0 && FD_ISSET(output, &writable);
    }
  } else {
    // Beyond what a descriptor set holds: whole milliseconds, rounded up so
    // the wait never ends early. poll() leaves out a negative descriptor.
    std::array<pollfd, 3> fds{{{first, POLLIN, 0}, {second, POLLIN, 0}, {output, POLLOUT, 0}}};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(
        std::clamp<KeyReader::Clock::duration>(left, left.zero(), kLongestWait));
    ready = poll(fds.data(), fds.size(), static_cast<int>(ms.count()));
    if (ready > 0) {
      result.first = fds[0].revents != 0;
      result.second = fds[1].revents != 0;
      // A hang-up or an error: the write tells which.
      result.room = fds[2].revents != 0;
    }
  }
  if (ready < 0) {
    result.interrupted = errno == EINTR || errno == EAGAIN;
    result.failed = !result.interrupted;
  }
  return result;
}

// A terminal or a socket: somebody types there, and may hang up.
bool isInteractive(int fd) {
  struct stat status {};
  return isatty(fd) == 1 || (fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode));
}

}  // namespace

KeyReader::KeyReader(int input, int wake, std::optional<char> suspendKey,
                     Interruptions interruptions, console::Charset charset, InputFilter filter)
    : input_(input),
      wake_(wake),
      suspendKey_(suspendKey),
      interruptions_(std::move(interruptions)),
      filter_(std::move(filter)),
      decoder_(charset),
      interactive_(isInteractive(input)) {}

console::ReadResult KeyReader::readKey(console::Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  // Asking for a key, the program takes keys as fast as they come: only
  // the room left is read. (Busy, between the sweep's steps, it sleeps,
  // and what has come meanwhile is read and held, or dropped.)
  const Take take = Take::Room;
  // Whether a look at the input without waiting was taken once the
  // deadline had come: what had arrived by then has been read.
  bool lookedAtDeadline = false;
  const auto look = [&] {
    const auto now = Clock::now();
    lookedAtDeadline = lookedAtDeadline || now >= deadline;
    pump(now, take);
  };
  // An interactive input is read on every call, so that a hang-up behind
  // the held keys is seen at once.
  if (interactive_ && !closed_) look();
  for (;;) {
    // Bytes that have already arrived finish a sequence before its time is
    // judged to have run out.
    if (decoder_.deadline() && !closed_) look();
    decoder_.advance(Clock::now());
    if (closed_ && interactive_) {
      // Nobody is there any more to have typed the held keys for.
      held_.clear();
      while (decoder_.take()) {
      }
      return {ReadStatus::Closed, {}};
    }
    if (auto key = takeKey()) return {ReadStatus::Key, *key};
    if (closed_) return {ReadStatus::Closed, {}};
    const auto now = Clock::now();
    if (now >= deadline) {
      // Do not wait, but take what has already arrived (unless that was
      // just done: a poll of a key costs one look at the input).
      if (!lookedAtDeadline) pump(now, take);
      if (auto key = takeKey()) return {ReadStatus::Key, *key};
      return {closed_ ? ReadStatus::Closed : ReadStatus::Timeout, {}};
    }
    // Wake up early when an unfinished sequence settles.
    auto until = deadline;
    if (auto settles = decoder_.deadline()) until = std::min(until, *settles);
    pump(until, take);
  }
}

void KeyReader::sleep(console::Duration duration) {
  // A script's keys wait in their pipe or file until they are asked for;
  // a terminal's are read meanwhile, as the PC's keyboard buffer took them.
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(deadline, Take::All, interactive_);
}

void KeyReader::waitForEvents(console::Duration duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(deadline, Take::Room, false);
}

void KeyReader::readOnly(console::Duration duration) {
  // Not even the suspend key stops the process now: it is an ordinary key.
  const std::optional<char> suspendKey = std::exchange(suspendKey_, std::nullopt);
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline && !closed_) pump(deadline, Take::All, interactive_, false);
  suspendKey_ = suspendKey;
}

void KeyReader::pump(Clock::time_point until, Take take, bool watchInput, bool watchEvents) {
  // No self-pipe, or input that has ended and is only waited past: -1.
  const bool input = watchInput && !closed_;
  const int output = interruptions_.outputWaiting ? interruptions_.outputWaiting() : -1;
  const Ready ready =
      waitReady(watchEvents ? wake_ : -1, input ? input_ : -1, output, until - Clock::now());
  if (ready.failed) closeInput();
  if (ready.failed || ready.interrupted) return;
  if (ready.room) interruptions_.outputRoom();
  if (input && !ready.second) inputQuietAt_ = Clock::now();
  if (ready.first) interruptions_.wake();
  // Input that can be read, or has hung up: the read tells which.
  if (input && ready.second) readAvailable(take);
}

bool KeyReader::inputWaiting() {
  pollfd fd{input_, POLLIN, 0};
  if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) return true;
  inputQuietAt_ = Clock::now();
  return false;
}

void KeyReader::readAvailable(Take take) {
  char buffer[kReadChunk];
  for (int reads = 0; reads < kReadsPerWake;) {
    // Each byte makes at most one key (with an Escape left from before, a
    // second): room for the keys is room for the bytes.
    std::size_t size = sizeof buffer;
    if (interactive_ && take == Take::Room) {
      // No room: the keys wait where they are until the program takes one.
      const std::size_t room = kHeldKeys - std::min(kHeldKeys, held_.size());
      if (room == 0) return;
      size = std::min(size, room);
    }
    const ssize_t n = read(input_, buffer, size);
    if (n > 0) {
      feedKeys(std::string_view(buffer, static_cast<std::size_t>(n)));
      hold();
      ++reads;
      // A sequence or character cut at the end of this read is completed
      // from what has already arrived; a busy program's input is read on
      // while more has come.
      const bool more = decoder_.deadline() || (interactive_ && take == Take::All);
      if (!more || !inputWaiting()) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // End of input (0), or EIO when the terminal is gone.
    closeInput();
    return;
  }
}

void KeyReader::hold() {
  if (!interactive_) return;
  while (auto key = decoder_.take()) {
    if (held_.size() < kHeldKeys) {
      held_.push_back(*key);
    } else if (!dropping_) {
      // The buffer is full: the excess is dropped with one beep.
      dropping_ = true;
      if (interruptions_.keysDropped) interruptions_.keysDropped();
    }
  }
}

std::optional<console::Key> KeyReader::takeKey() {
  if (!interactive_) return decoder_.take();
  hold();
  if (held_.empty()) return std::nullopt;
  const console::Key key = held_.front();
  held_.pop_front();
  if (held_.empty()) dropping_ = false;
  return key;
}

void KeyReader::feedKeys(std::string_view bytes) {
  std::string filtered;
  if (filter_) {
    filtered = filter_(bytes);
    bytes = filtered;
  }
  if (!suspendKey_) {
    decoder_.feed(bytes, inputQuietAt_, Clock::now());
    tellAnswers();
    return;
  }
  for (;;) {
    const std::size_t at = bytes.find(*suspendKey_);
    decoder_.feed(bytes.substr(0, at), inputQuietAt_, Clock::now());
    tellAnswers();
    if (at == std::string_view::npos) return;
    interruptions_.suspendKey();
    bytes.remove_prefix(at + 1);
  }
}

void KeyReader::tellAnswers() {
  const int answers = decoder_.takeAnswers();
  if (answers > 0 && interruptions_.answered) interruptions_.answered(answers);
}

void KeyReader::closeInput() {
  closed_ = true;
  decoder_.finish();
  hold();
}

}  // namespace hosts::posix
