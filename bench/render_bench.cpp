// The renderer alone: the bytes and time of a full frame onto an unknown
// terminal, of one step of the title sweep (from the cursor and pen the
// steps before left, as the host renders it), and of a frame with nothing
// changed.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/menu_frames.hpp"
#include "console/render.hpp"

namespace {

const bench::MenuFrames& frames() {
  static const bench::MenuFrames kFrames = bench::menuFrames();
  return kFrames;
}

void reportBytes(benchmark::State& state, const std::string& frame) {
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

// What the host knows of the terminal once it has shown `upTo`: the first
// complete screen painted, then every step of the sweep up to it.
console::TerminalState terminalAfter(const console::Screen& upTo) {
  const bench::MenuFrames& f = frames();
  console::TerminalState terminal;
  const console::Screen* shown = nullptr;
  for (const console::Screen& s : f.sweep) {
    console::render(shown, s, terminal);
    shown = &s;
    if (s == upTo) break;
  }
  return terminal;
}

void BM_FullFrame(benchmark::State& state) {
  const console::Screen& wanted = frames().firstComplete;
  std::string frame;
  for (auto _ : state) {
    console::TerminalState terminal;
    frame = console::render(nullptr, wanted, terminal);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
}
BENCHMARK(BM_FullFrame);

void BM_SweepStep(benchmark::State& state) {
  const bench::MenuFrames& f = frames();
  const console::TerminalState before = terminalAfter(f.steadyBefore);
  std::string frame;
  for (auto _ : state) {
    console::TerminalState terminal = before;
    frame = console::render(&f.steadyBefore, f.steadyAfter, terminal);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
  state.counters["least_bytes"] =
      static_cast<double>(bench::leastBytes(f.steadyBefore, f.steadyAfter));
}
BENCHMARK(BM_SweepStep);

void BM_NothingChanged(benchmark::State& state) {
  const console::Screen& wanted = frames().steadyAfter;
  std::string frame;
  for (auto _ : state) {
    frame = console::render(&wanted, wanted);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
}
BENCHMARK(BM_NothingChanged);

}  // namespace

BENCHMARK_MAIN();
