// The lines of plain mode's input, as they are cut out of what was read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plain/line_splitter.hpp"

namespace {

using plain::InputLine;
using plain::InputStatus;
using plain::kMaxLineBytes;
using plain::LineSplitter;

struct Line {
  std::string bytes;
  bool cut = false;
};

TEST(PlainLineSplitter, ReadsTurnIntoLinesAndTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Line> lines;  // then the end
  };
  const std::string longLine(kMaxLineBytes + 10, 'a');
  const std::string kept(kMaxLineBytes, 'a');
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one line", {"co\n"}, {{"co"}}},
      {"two lines in one read", {"1\nab\n"}, {{"1"}, {"ab"}}},
      {"a line over three reads", {"a", "b", "c\n"}, {{"abc"}}},
      {"an empty line", {"\n"}, {{""}}},
      {"CR LF", {"co\r\n"}, {{"co"}}},
      {"CR LF cut between reads", {"co\r", "\n"}, {{"co"}}},
      {"a CR within a line stays", {"a\rb\n"}, {{"a\rb"}}},
      {"a last line without its end", {"1\nco"}, {{"1"}, {"co"}}},
      {"a long line in one read", {longLine + "\nok\n"}, {{kept, true}, {"ok"}}},
      {"a long line over reads",
       {longLine.substr(0, 100), longLine.substr(100), "\nok\n"},
       {{kept, true}, {"ok"}}},
      {"a line of the most bytes kept", {kept + "\n"}, {{kept}}},
      {"a long last line", {longLine}, {{kept, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineSplitter splitter;
    std::vector<InputLine> taken;
    for (const std::string& read : c.reads) {
      splitter.append(read);
      while (std::optional<InputLine> line = splitter.take()) taken.push_back(*line);
    }
    splitter.finish();
    for (std::optional<InputLine> line = splitter.take(); line && line->status != InputStatus::End;
         line = splitter.take()) {
      taken.push_back(*line);
    }
    ASSERT_EQ(taken.size(), c.lines.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      EXPECT_EQ(taken[i].status, InputStatus::Line);
      EXPECT_EQ(taken[i].bytes, c.lines[i].bytes);
      EXPECT_EQ(taken[i].cut, c.lines[i].cut);
    }
    const std::optional<InputLine> end = splitter.take();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, InputStatus::End);
  }
}

TEST(PlainLineSplitter, AnUnfinishedLineWaitsForMore) {
  LineSplitter splitter;
  splitter.append("co");
  EXPECT_FALSE(splitter.take().has_value());
  splitter.append(std::string(kMaxLineBytes, 'a'));
  EXPECT_FALSE(splitter.take().has_value()) << "a cut line still waits for its end";
}

}  // namespace
