// A caller's session with limits, in virtual time: the notice a minute
// before the end over the bottom row, outside the screen model, and the end
// itself, with nothing saved for a form in progress.
#include "console/timed_host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "forms/application_store.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"

namespace {

using namespace std::chrono_literals;
using console::Key;
using testing_support::Idle;
using testing_support::ScriptedHost;

std::string bottomRow(const console::Screen& screen) {
  std::string text;
  for (int col = 1; col <= console::kColumns; ++col)
    text += static_cast<char>(screen.at(25, col).ch);
  return text;
}

class NoStore final : public forms::ApplicationStore {
 public:
  std::optional<std::string> refusal(forms::FormKind) override { return std::nullopt; }
  forms::SavedFile save(forms::FormKind, const forms::FormTables&) override {
    ++saves;
    return {std::nullopt, "X"};
  }
  int saves = 0;
};

// Records the bottom rows the terminal was shown, with the virtual time.
class Recording final : public ScriptedHost {
 public:
  void present(const console::Screen& screen) override {
    ScriptedHost::present(screen);
    const std::string row = bottomRow(screen);
    if (seen.empty() || seen.back().row != row) seen.push_back({elapsed(), row});
  }
  struct Seen {
    console::Duration at;
    std::string row;
  };
  std::vector<Seen> seen;
};

struct SessionRun {
  int status = -1;
  std::vector<Recording::Seen> seen;
  console::Screen model{};
  int saves = 0;
};

SessionRun runWith(std::vector<testing_support::Step> script, console::SessionLimits limits) {
  Recording inner;
  inner.add(std::move(script));
  console::TimedHost host(
      inner, limits, [&inner] { return std::chrono::steady_clock::time_point(inner.elapsed()); });
  console::Console con(host);
  NoStore store;
  SessionRun run;
  run.status = menu::runProgram(con, store);
  run.seen = inner.seen;
  run.model = con.screen();
  run.saves = store.saves;
  return run;
}

bool starts(const std::string& row, std::string_view text) {
  return row.starts_with(text);
}

TEST(TimedHost, IdleCallerSeesTheNoticeThenTheEnd) {
  const SessionRun run = runWith({}, {5min, std::nullopt});
  EXPECT_EQ(run.status, console::kExitSessionOver);
  ASSERT_GE(run.seen.size(), 3u);
  const auto& notice = run.seen[run.seen.size() - 2];
  const auto& end = run.seen.back();
  EXPECT_TRUE(starts(notice.row, console::kIdleNotice)) << notice.row;
  EXPECT_GE(notice.at, 4min);
  EXPECT_LT(notice.at, 4min + 1s);
  EXPECT_TRUE(starts(end.row, console::kIdleEnded)) << end.row;
  EXPECT_GE(end.at, 5min);
  EXPECT_LT(end.at, 5min + 1s);
  EXPECT_FALSE(starts(bottomRow(run.model), console::kIdleEnded)) << "the model was drawn on";
}

TEST(TimedHost, AKeyTakesTheIdleNoticeAwayAndTheClockStartsAgain) {
  // The sweep reads keys once a step: a key after some four and a half
  // minutes of idle reads, then idle again.
  const SessionRun run =
      runWith({Idle{1}, Idle{10'000}, Key::character('x')}, {5min, std::nullopt});
  EXPECT_EQ(run.status, console::kExitSessionOver);
  // The notice came, went with the key, and came again before the end.
  int notices = 0;
  bool clearedBetween = false;
  for (std::size_t i = 0; i < run.seen.size(); ++i) {
    if (starts(run.seen[i].row, console::kIdleNotice)) ++notices;
    if (notices == 1 && !starts(run.seen[i].row, console::kIdleNotice) &&
        !starts(run.seen[i].row, console::kIdleEnded)) {
      clearedBetween = true;
    }
  }
  EXPECT_EQ(notices, 2);
  EXPECT_TRUE(clearedBetween);
  EXPECT_GT(run.seen.back().at, 5min + 1min);
}

TEST(TimedHost, TimeUpInTheMiddleOfAFormSavesNothing) {
  // Down to Courier and Enter, then one key a second: the caller is busy,
  // but the board's time ends the session.
  std::vector<testing_support::Step> script{Idle{1}, Key::down(), Key::enter()};
  for (int i = 0; i < 300; ++i) {
    script.push_back(Idle{40});
    script.push_back(Key::character('a'));
  }
  const SessionRun run = runWith(script, {5min, 2min});
  EXPECT_EQ(run.status, console::kExitSessionOver);
  EXPECT_EQ(run.saves, 0);
  bool noticed = false;
  for (const auto& s : run.seen) noticed = noticed || starts(s.row, console::kTimeNotice);
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(starts(run.seen.back().row, console::kTimeEnded)) << run.seen.back().row;
  EXPECT_LT(run.seen.back().at, 2min + 1s);
}

// A host on a real clock's terms: time runs on while the program works
// (a few microseconds a look at the clock), and each wait is as long as it
// was asked for, in whole milliseconds.
class ClockedHost final : public console::Host {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  TimePoint now() {
    at_ += kWorkPerLook;
    return at_;
  }
  void present(const console::Screen&) override {}
  console::ReadResult readKey(console::Duration timeout) override {
    ++waits;
    at_ += timeout;
    return {console::ReadStatus::Timeout, {}};
  }
  void sleep(console::Duration duration) override {
    ++waits;
    at_ += duration;
  }
  void beep() override {}
  int videoMode() const override { return 3; }
  int waits = 0;

 private:
  static constexpr std::chrono::microseconds kWorkPerLook{7};
  TimePoint at_{};
};

TEST(TimedHost, AWaitWithNoLimitNearIsOneWaitOfTheHost) {
  // Cutting a wait at the millisecond below would leave a part of one to
  // wait, and a wait of none spins until the moment: the menu's sweep then
  // costs a core's percents while nothing happens.
  const struct {
    const char* name;
    console::SessionLimits limits;
  } cases[] = {{"no limits", {}}, {"idle and time limits", {5min, 30min}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClockedHost inner;
    console::TimedHost host(inner, c.limits, [&inner] { return inner.now(); });
    host.sleep(25ms);
    EXPECT_EQ(inner.waits, 1) << "sleep";
    inner.waits = 0;
    host.readKey(25ms);
    EXPECT_EQ(inner.waits, 1) << "readKey";
  }
}

TEST(TimedHost, OnlyASessionWithALimitRunsThroughIt) {
  const struct {
    const char* name;
    console::SessionLimits limits;
    bool timed;
  } cases[] = {{"no limits", {}, false},
               {"idle", {5min, std::nullopt}, true},
               {"time", {std::nullopt, 30min}, true},
               {"both", {5min, 30min}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost inner;
    const bool timed = console::runWithLimits(inner, c.limits, [](console::Host& host) {
      return dynamic_cast<console::TimedHost*>(&host) != nullptr;
    });
    EXPECT_EQ(timed, c.timed);
  }
}

}  // namespace
