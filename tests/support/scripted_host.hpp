// A host for in-process tests: keys come from a script, time is virtual and
// passes only when the program waits or sleeps, and every presented screen
// can be inspected.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/host.hpp"

namespace testing_support {

// A script step: a key, or a number of key reads that find no key waiting.
struct Idle {
  int reads = 1;
};
using Step = std::variant<console::Key, Idle>;

// Thrown when the program keeps reading after the script and its idle
// allowance ran out: a test that never ends is a failing test.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class ScriptedHost : public console::Host {
 public:
  ScriptedHost() = default;
  explicit ScriptedHost(std::vector<Step> script) { add(std::move(script)); }

  void add(std::vector<Step> script) {
    for (auto& s : script) steps_.push_back(std::move(s));
  }
  // Each byte becomes one ordinary key (CP437 code), e.g. typed("abc\r").
  void typed(std::string_view text) {
    for (unsigned char c : text) steps_.push_back(console::Key::character(c));
  }
  void key(console::Key k) { steps_.push_back(k); }
  void idle(int reads) { steps_.push_back(Idle{reads}); }

  // What happens once the script is used up: `Closed` is reported after
  // `idleAllowance` further empty reads; with `throwWhenExhausted`, a
  // ScriptExhausted is thrown instead.
  int idleAllowance = 100000;
  bool throwWhenExhausted = false;
  int mode = console::kVideoModeColourText;

  void present(const console::Screen& screen) override {
    last_ = screen;
    ++presents_;
  }

  console::ReadResult readKey(console::Duration timeout) override {
    ++reads_;
    while (!steps_.empty()) {
      Step& s = steps_.front();
      if (auto* k = std::get_if<console::Key>(&s)) {
        console::Key key = *k;
        steps_.pop_front();
        ++keysRead_;
        return {console::ReadStatus::Key, key};
      }
      auto& idle = std::get<Idle>(s);
      if (idle.reads-- <= 1) steps_.pop_front();
      elapsed_ += timeout;
      return {console::ReadStatus::Timeout, {}};
    }
    if (idleAllowance-- > 0) {
      elapsed_ += timeout;
      return {console::ReadStatus::Timeout, {}};
    }
    if (throwWhenExhausted) throw ScriptExhausted();
    return {console::ReadStatus::Closed, {}};
  }

  void sleep(console::Duration duration) override {
    elapsed_ += duration;
    ++sleeps_;
  }
  void beep() override { ++beeps_; }
  int videoMode() const override { return mode; }
  void announce(std::string_view text) override { announced_.emplace_back(text); }

  const console::Screen& lastPresented() const { return last_; }
  bool scriptDone() const { return steps_.empty(); }
  int presents() const { return presents_; }
  int beeps() const { return beeps_; }
  int sleeps() const { return sleeps_; }
  int reads() const { return reads_; }
  int keysRead() const { return keysRead_; }
  console::Duration elapsed() const { return elapsed_; }
  // What the program told a screen reader, in order.
  const std::vector<std::string>& announced() const { return announced_; }

 private:
  std::deque<Step> steps_;
  console::Screen last_{};
  int presents_ = 0;
  int beeps_ = 0;
  int sleeps_ = 0;
  int reads_ = 0;
  int keysRead_ = 0;
  console::Duration elapsed_{0};
  std::vector<std::string> announced_;
};

}  // namespace testing_support
