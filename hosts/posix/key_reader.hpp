// The keys: bytes read from the input descriptor, decoded into keys, with
// the time the input was last seen quiet (bytes found later may have been
// sent any time since) and the end of input. While it waits for keys or
// for time to pass it also watches the terminal session's self-pipe, and
// hands what that tells, and the suspend key, back to the host.
#pragma once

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
  };

  // What the bytes read pass through before they are keys (a protocol
  // taken out of them); none: they are keys as they are.
  using InputFilter = std::function<std::string(std::string_view)>;

  // `wake` is the self-pipe's read end or -1; a `suspendKey` is taken out
  // of the input and handed to `interruptions`. Typed characters come in
  // `charset`.
  KeyReader(int input, int wake, std::optional<char> suspendKey, Interruptions interruptions,
            console::Charset charset = console::Charset::Utf8, InputFilter filter = {});

  // console::Host::readKey and console::Host::sleep.
  console::ReadResult readKey(console::Duration timeout);
  void sleep(console::Duration duration);
  // Whether a decoded key waits to be taken (a paste is coming in).
  bool keyWaiting() const { return decoder_.keyWaiting(); }

 private:
  // Waits until input or an event is there or `until` has come, and handles
  // what there is.
  void pump(Clock::time_point until);
  void readAvailable();
  bool inputWaiting();
  void feedKeys(std::string_view bytes);
  void closeInput();

  int input_;
  int wake_;
  std::optional<char> suspendKey_;
  Interruptions interruptions_;
  InputFilter filter_;
  console::KeyDecoder decoder_;
  Clock::time_point inputQuietAt_ = Clock::now();
  bool closed_ = false;
};

}  // namespace hosts::posix
