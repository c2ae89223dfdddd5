// The renderer alone, in every style a terminal may be drawn in: the bytes
// and time of the first menu frame as the host paints it (a full repaint),
// of one step of the title sweep (from the cursor and pen the steps before
// left, as the host renders it), and of a frame with nothing changed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/menu_frames.hpp"
#include "console/render.hpp"
#include "console/terminal_frames.hpp"

namespace {

using console::Charset;
using console::Palette;
using console::TerminalStyle;

struct NamedStyle {
  const char* name;
  TerminalStyle style;
};

const std::vector<NamedStyle> kStyles = {
    {"ansi/utf-8/bce", {true, Palette::Ansi, Charset::Utf8, true, true}},
    {"ansi/utf-8/no-bce", {false, Palette::Ansi, Charset::Utf8, true, true}},
    {"ansi/cp437/bce", {true, Palette::Ansi, Charset::Cp437, true, true}},
    {"ansi/cp437/no-bce", {false, Palette::Ansi, Charset::Cp437, true, true}},
    {"cga/utf-8/bce", {true, Palette::Cga, Charset::Utf8, true, true}},
    {"cga/utf-8/no-bce", {false, Palette::Cga, Charset::Utf8, true, true}},
    {"cga/cp437/bce", {true, Palette::Cga, Charset::Cp437, true, true}},
    {"cga/cp437/no-bce", {false, Palette::Cga, Charset::Cp437, true, true}},
};

// The shortest first frames known from an offline search (painting in
// another order than reading order, checked in two emulators), for a
// terminal of 80x25 with bce: the menu, and the Courier form's first
// question drawn over the menu. 0: none known beyond the renderer's own.
struct BestKnown {
  double menu;
  double question;
};
BestKnown bestKnown(const TerminalStyle& style) {
  if (!style.backgroundColourErase) return {0, 0};
  const bool utf8 = style.charset == Charset::Utf8;
  if (style.palette == Palette::Ansi) return utf8 ? BestKnown{4047, 1385} : BestKnown{2145, 697};
  return utf8 ? BestKnown{4218, 1431} : BestKnown{2316, 743};
}

// Beside a first frame's bytes: the proven lower bound, the best encoding
// known (the renderer's own where nothing shorter is known) and the
// renderer's ratio to each.
void reportAgainstBounds(benchmark::State& state, std::size_t bytes, std::size_t bound,
                         double known) {
  const double best = known > 0 ? std::min(known, static_cast<double>(bytes)) : bytes;
  state.counters["lower_bound"] = static_cast<double>(bound);
  state.counters["best_known"] = best;
  state.counters["to_bound"] = static_cast<double>(bytes) / static_cast<double>(bound);
  state.counters["to_best"] = static_cast<double>(bytes) / best;
}

const bench::QuestionFrames& questions() {
  static const bench::QuestionFrames kFrames = bench::questionFrames();
  return kFrames;
}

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
console::TerminalState terminalAfter(const console::Screen& upTo, const TerminalStyle& style) {
  const bench::MenuFrames& f = frames();
  console::TerminalState terminal;
  console::fullRepaint(f.sweep.front(), terminal, style);
  for (std::size_t i = 1; i < f.sweep.size() && !(f.sweep[i - 1] == upTo); ++i) {
    console::render(&f.sweep[i - 1], f.sweep[i], terminal, style);
  }
  return terminal;
}

void firstFrame(benchmark::State& state, TerminalStyle style) {
  const console::Screen& wanted = frames().firstComplete;
  std::string frame;
  for (auto _ : state) {
    console::TerminalState terminal;
    frame = console::fullRepaint(wanted, terminal, style);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
  reportAgainstBounds(state, frame.size(), bench::lowerBound(nullptr, wanted, style) + 3,
                      bestKnown(style).menu);  // + ESC [ H, sent first
}

// The first question screen over the menu, as the host renders it from
// what the menu's frames left.
void firstQuestion(benchmark::State& state, TerminalStyle style) {
  const bench::QuestionFrames& q = questions();
  console::TerminalState after;
  console::fullRepaint(q.menu, after, style);
  std::string frame;
  for (auto _ : state) {
    console::TerminalState terminal = after;
    frame = console::render(&q.menu, q.question, terminal, style);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
  reportAgainstBounds(state, frame.size(), bench::lowerBound(&q.menu, q.question, style),
                      bestKnown(style).question);
}

void sweepStep(benchmark::State& state, TerminalStyle style) {
  const bench::MenuFrames& f = frames();
  const console::TerminalState before = terminalAfter(f.steadyBefore, style);
  std::string frame;
  for (auto _ : state) {
    console::TerminalState terminal = before;
    frame = console::render(&f.steadyBefore, f.steadyAfter, terminal, style);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
  state.counters["least_bytes"] =
      static_cast<double>(bench::leastBytes(f.steadyBefore, f.steadyAfter, style));
}

void nothingChanged(benchmark::State& state, TerminalStyle style) {
  const console::Screen& wanted = frames().steadyAfter;
  const console::TerminalState before = terminalAfter(wanted, style);
  std::string frame;
  for (auto _ : state) {
    console::TerminalState terminal = before;
    frame = console::render(&wanted, wanted, terminal, style);
    benchmark::DoNotOptimize(frame.data());
  }
  reportBytes(state, frame);
}

}  // namespace

int main(int argc, char** argv) {
  for (const NamedStyle& s : kStyles) {
    benchmark::RegisterBenchmark((std::string("BM_FirstMenuFrame/") + s.name).c_str(), firstFrame,
                                 s.style);
  }
  for (const NamedStyle& s : kStyles) {
    benchmark::RegisterBenchmark((std::string("BM_FirstQuestionFrame/") + s.name).c_str(),
                                 firstQuestion, s.style);
  }
  for (const NamedStyle& s : kStyles) {
    benchmark::RegisterBenchmark((std::string("BM_SweepStep/") + s.name).c_str(), sweepStep,
                                 s.style);
  }
  benchmark::RegisterBenchmark("BM_NothingChanged", nothingChanged, kStyles.front().style);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
