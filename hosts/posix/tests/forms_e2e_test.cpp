// Forms filled in through the built program on a pseudo-terminal: the file a
// completed form leaves, and a handle that cannot name a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::readFile;
using testing_support::VtermScreen;

using testing_support::anyRowHas;
using testing_support::CaseName;
using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kFormHandleQuestion;
using testing_support::kReportHitAnyKey;

constexpr std::chrono::milliseconds kPressInterval{100};
constexpr int kMaxPresses = 100;

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

using testing_support::kCourierAnswers;

// Glyphs whose codes are the PC's control codes, as a paste may bring them:
// the heart is Ctrl+C's code, the left arrow Escape's, the note Enter's,
// the inverse bullet Backspace's. None of them is that key.
constexpr std::string_view kControlCodeGlyphs = "\xe2\x99\xa5\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x98";

std::string withGlyphsPasted(const std::string& line) {
  std::string pasted = line.substr(0, line.size() / 2);
  pasted += kControlCodeGlyphs;
  pasted += line.substr(line.size() / 2);
  return pasted;
}

std::string asTheyAre(const std::string& line) {
  return line;
}

struct Typing {
  const char* name;
  std::string (*typed)(const std::string&);
};

const std::vector<Typing> kTypings = {
    {"typed as they are", asTheyAre},
    {"with glyphs of control codes pasted into every line", withGlyphsPasted},
};

void PrintTo(const Typing& typing, std::ostream* out) {
  *out << typing.name;
}

class CourierAnswers : public ::testing::TestWithParam<Typing> {};

TEST_P(CourierAnswers, LeaveTheExactFileAndTheMenuReturns) {
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  app.send(kDown);
  app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, kFormHandleQuestion); }));
  for (const std::string& line : kCourierAnswers) {
    app.send(GetParam().typed(line));
    app.send(kEnter);
  }
  ASSERT_TRUE(app.waitFor(menuReady)) << "the menu did not come back";
  const std::string directory = app.workingDirectory();
  EXPECT_EQ(filesIn(directory), std::vector<std::string>{"CO-ZPH.APP"});
  EXPECT_EQ(readFile(directory + "/CO-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture));
  app.send("\x1b");
  EXPECT_EQ(app.waitExit(), std::optional{console::kExitNormal});
}

INSTANTIATE_TEST_SUITE_P(FormsEndToEnd, CourierAnswers, ::testing::ValuesIn(kTypings), CaseName());

TEST(FormsEndToEnd, HandleBeginningWithAFullStopEndsWithBadFileName) {
  constexpr int kArtistLines = 10 + 4 + 5;
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, kFormHandleQuestion); }));
  app.send(".hidden");
  for (int line = 0; line < kArtistLines; ++line) app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return anyRowHas(t, "Bad file name in module") && anyRowHas(t, kReportHitAnyKey);
  })) << "no report";
  // Keys typed during the report's short pause are thrown away.
  std::optional<int> status;
  for (int presses = 0; !status && presses < kMaxPresses; ++presses) {
    app.send("x");
    status = app.waitExit(kPressInterval);
  }
  EXPECT_EQ(status, std::optional{console::kExitFatal});
  EXPECT_TRUE(filesIn(app.workingDirectory()).empty());
}

}  // namespace
