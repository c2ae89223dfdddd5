// The menu's title sweep on a real console through the Windows host: the
// console calls and cells each sweep step costs, and the share of one core
// the program takes while the menu animates. The program runs as it does
// for a user; a host in between counts and, after the steps asked for,
// answers the next key poll with Escape.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "console/console.hpp"
#include "console/key.hpp"
#include "hosts/windows/console_host.hpp"
#include "hosts/windows/file_system.hpp"
#include "menu/menu.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultSteps = 400;  // about ten seconds of the sweep

// What one present cost: the difference between the inner host's running output counts after and
// before it.
struct StepCost {
  std::int64_t calls = 0;
  std::int64_t cells = 0;
};

// Passes each call on to the real host and measures around present. The first present that writes
// anything is kept apart as the full frame and starts the clocks; later ones that write are sweep
// steps. Once steps_ are stored, readKey stops asking the real host.
class CountingHost final : public console::Host {
 public:
  CountingHost(hosts::windows::ConsoleHost& inner, int steps) : inner_(inner), steps_(steps) {}

  void present(const console::Screen& screen) override {
    const hosts::windows::OutputCounts before = inner_.outputCounts();
    inner_.present(screen);
    const hosts::windows::OutputCounts after = inner_.outputCounts();
    // Unchanged screens must not enter costs_, or their zeros would pull the median down and use
    // up the steps asked for.
    if (after.calls == before.calls) return;  // the same screen again
    if (!firstFrameDone_) {
      firstFrameDone_ = true;
      firstFrame_ = {after.calls - before.calls, after.cells - before.cells};
      // Taken after the first frame is out, so its drawing is in neither the wall time nor the CPU
      // time.
      started_ = Clock::now();
      startedCpu_ = cpuTime();
      return;
    }
    // Presents after the last step are passed on but not counted, so whatever is drawn after
    // Escape leaves the figures alone.
    if (static_cast<int>(costs_.size()) < steps_) {
      costs_.push_back({after.calls - before.calls, after.cells - before.cells});
      if (static_cast<int>(costs_.size()) == steps_) {
        ended_ = Clock::now();
        endedCpu_ = cpuTime();
      }
    }
  }
  console::ReadResult readKey(console::Duration timeout) override {
    // Every poll from here on gets Escape at once, without waiting for the timeout, so leaving
    // through several levels works too.
    if (static_cast<int>(costs_.size()) >= steps_)
      return {console::ReadStatus::Key, console::Key::escape()};
    return inner_.readKey(timeout);
  }
  void sleep(console::Duration duration) override { inner_.sleep(duration); }
  void beep() override { inner_.beep(); }
  int videoMode() const override { return inner_.videoMode(); }

  void report() const {
    // The field is a pointer to a member, so one lambda serves calls and cells. With an even count
    // it takes the upper middle value: index 200 of 400 sorted steps.
    const auto median = [&](auto field) {
      std::vector<std::int64_t> v;
      for (const StepCost& c : costs_) v.push_back(c.*field);
      std::sort(v.begin(), v.end());
      return v.empty() ? std::int64_t{0} : v[v.size() / 2];
    };
    const auto largest = [&](auto field) {
      std::int64_t m = 0;
      for (const StepCost& c : costs_) m = std::max(m, c.*field);
      return m;
    };
    const double wall = std::chrono::duration<double>(ended_ - started_).count();
    // 1,500,000 units are 0.15 s; over 10 s of wall time that is 1.5 % of one core.
    const double cpu = static_cast<double>(endedCpu_ - startedCpu_) / 1e7;  // 100 ns units
    std::printf("first full menu frame: %lld console calls, %lld cells\n",
                static_cast<long long>(firstFrame_.calls),
                static_cast<long long>(firstFrame_.cells));
    std::printf("sweep steps measured: %zu over %.2f s\n", costs_.size(), wall);
    std::printf("console calls per sweep step, median / max: %lld / %lld\n",
                static_cast<long long>(median(&StepCost::calls)),
                static_cast<long long>(largest(&StepCost::calls)));
    std::printf("cells written per sweep step, median / max: %lld / %lld\n",
                static_cast<long long>(median(&StepCost::cells)),
                static_cast<long long>(largest(&StepCost::cells)));
    // ended_ is set only at the last step asked for; if the program ends earlier, wall is not
    // above zero and the share prints as 0.
    std::printf("CPU while the menu animates, %% of one core: %.3f\n",
                wall > 0 ? 100.0 * cpu / wall : 0.0);
  }

 private:
  // Kernel and user time of the whole process, all threads together, in units of 100 ns.
  static std::int64_t cpuTime() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto value = [](FILETIME t) {
      return (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
  }

  // Not owned, and already destroyed when main calls report, which must therefore use only the
  // stored figures.
  hosts::windows::ConsoleHost& inner_;
  int steps_;
  bool firstFrameDone_ = false;
  StepCost firstFrame_;
  std::vector<StepCost> costs_;
  Clock::time_point started_{};
  Clock::time_point ended_{};
  std::int64_t startedCpu_ = 0;
  std::int64_t endedCpu_ = 0;
};

// CONIN$ and CONOUT$ name the console itself, so the menu still reaches it when standard output is
// redirected to collect the report.
HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which becomes one step.
  const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSteps;
  // Declared outside the block so that the figures outlive the host and the console, both gone
  // before the report is printed.
  std::optional<CountingHost> counting;
  {
    hosts::windows::ConsoleHost host(
        openConsole(L"CONIN$"), openConsole(L"CONOUT$"),
        {.style = {}, .way = hosts::windows::ConsoleWay::Cells, .palette = {}, .mouse = false});
    counting.emplace(host, steps);
    console::Console con(*counting);
    try {
      menu::runProgram(con, hosts::windows::fileSystem());
    } catch (const console::ProgramEnd&) {
    }
  }
  counting->report();
  return 0;
}
