// The keys: bytes read from the input descriptor, decoded into keys, with
// the time the input was last seen quiet (bytes found later may have been
// sent any time since) and the end of input. While it waits for keys or
// for time to pass it also watches the terminal session's self-pipe, and
// hands what that tells, and the suspend key, back to the host; and the
// output, while bytes wait for room there, so that the program never waits
// in a write and keys are read meanwhile.
//
// From an interactive input (a terminal, a socket) it keeps reading while
// the program is busy, so that the end of input or a hang-up behind a
// backlog is seen at once; like the PC's keyboard buffer it holds at most
// kHeldKeys keys not yet taken and drops the excess, with one beep for the
// backlog. While the program asks for a key it reads only as much as it
// has room for, so typing and pastes into a line lose nothing. From a pipe
// or a file (a script) it reads only when a key is asked for and none is
// left, so no scripted key is ever dropped, however long the script.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.hpp"
#include "console/key_decoder.hpp"

namespace hosts::posix {

class KeyReader {
 public:
  using Clock = console::KeyDecoder::Clock;

  // What interrupts reading: the self-pipe is readable, the suspend key was
  // typed. Each is handled before the next byte is decoded.
  struct Interruptions {
    std::function<void()> wake;
    std::function<void()> suspendKey;
    std::function<void()> keysDropped;  // the beep of a full keyboard buffer
    // Output that waits for room: every wait also watches the descriptor
    // this gives (-1: none waits), and calls outputRoom once it has room.
    std::function<int()> outputWaiting;
    std::function<void()> outputRoom;
    // The terminal's answers to the device attributes question, counted as
    // they are decoded; they are no keys.
    std::function<void(int)> answered;
  };

  // What the bytes read pass through before they are keys (a protocol
  // taken out of them); none: they are keys as they are.
  using InputFilter = std::function<std::string(std::string_view)>;

  // As many keys as the PC's keyboard buffer held.
  static constexpr std::size_t kHeldKeys = 15;

  // `wake` is the self-pipe's read end or -1; a `suspendKey` is taken out
  // of the input and handed to `interruptions`. Typed characters come in
  // `charset`.
  KeyReader(int input, int wake, std::optional<char> suspendKey, Interruptions interruptions,
            console::Charset charset = console::Charset::Utf8, InputFilter filter = {});

  // console::Host::readKey and console::Host::sleep.
  console::ReadResult readKey(console::Duration timeout);
  void sleep(console::Duration duration);
  // Lets `duration` pass handling only the self-pipe: what is typed stays
  // unread in the input meanwhile, to be read when keys are asked for.
  void waitForEvents(console::Duration duration);
  // Lets `duration` pass reading the input (held like keys typed while the
  // program is busy) but handling no event: before the terminal is handed
  // back, for the terminal's last answer.
  void readOnly(console::Duration duration);
  // Whether the input has ended (end of input, a hang-up).
  bool closed() const { return closed_; }
  // Whether a decoded key waits to be taken (a paste is coming in).
  bool keyWaiting() const { return !held_.empty() || decoder_.keyWaiting(); }

 private:
  // How much a read may take from an interactive input: all that has come
  // (the program is busy, sleeping), or only the room left (it asks for a
  // key).
  enum class Take { All, Room };

  // Waits until input or an event is there or `until` has come, and handles
  // what there is; `watchInput` false: only the events.
  void pump(Clock::time_point until, Take take, bool watchInput = true, bool watchEvents = true);
  void readAvailable(Take take);
  // Moves decoded keys into the held ones, dropping what does not fit.
  void hold();
  std::optional<console::Key> takeKey();
  bool inputWaiting();
  void feedKeys(std::string_view bytes);
  // Hands the answers decoded to interruptions_.answered.
  void tellAnswers();
  void closeInput();

  int input_;
  int wake_;
  std::optional<char> suspendKey_;
  Interruptions interruptions_;
  InputFilter filter_;
  console::KeyDecoder decoder_;
  Clock::time_point inputQuietAt_ = Clock::now();
  bool closed_ = false;
  bool interactive_ = false;
  std::deque<console::Key> held_;
  bool dropping_ = false;  // keys were dropped since the buffer was last empty
};

}  // namespace hosts::posix
