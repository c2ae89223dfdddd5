// The built program in a pseudo-terminal that changes size: a terminal too
// small shows the notice while the program goes on underneath, and the
// screen comes back whole once the terminal is large enough again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/terminal_frames.hpp"
#include "support/app_screens.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using console::TerminalSize;
using testing_support::anyRowHas;
using testing_support::CaseName;
using testing_support::closingScreenShown;
using testing_support::Ending;
using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kEscape;
using testing_support::kFormHandleQuestion;
using testing_support::kMenuTitleRow;
using testing_support::PtySession;
using testing_support::readFile;
using testing_support::screenRows;
using testing_support::VtermScreen;

const TerminalSize kFull{console::kRows, console::kColumns};

bool noticeShown(const VtermScreen& term, TerminalSize size) {
  return anyRowHas(term, console::sizeNoticeText(size));
}

// Whether the working directory comes to hold exactly `names`.
bool waitForFiles(PtySession& app, const std::vector<std::string>& names,
                  std::chrono::milliseconds wait = testing_support::kScreenWait) {
  constexpr std::chrono::milliseconds kPoll{10};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (app.files() != names) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    app.terminal().pump(kPoll);
  }
  return true;
}

std::string differences(const std::vector<std::string>& shown,
                        const std::vector<std::string>& wanted) {
  std::string out;
  for (std::size_t i = 0; i < shown.size() && i < wanted.size(); ++i) {
    if (shown[i] != wanted[i])
      out += std::to_string(i) + ":\n" + shown[i] + "\n" + wanted[i] + "\n";
  }
  return out;
}

void resize(PtySession& app, TerminalSize size) {
  app.terminal().resize(size.rows, size.columns);
}

struct Shrinking {
  const char* name;
  std::vector<TerminalSize> sizes;  // in turn, the last one small
};

const std::vector<Shrinking> kShrinkings = {
    {"80x25 to 60x20", {{20, 60}}},
    {"two rows short", {{23, 80}}},
    {"a burst of sizes", {{20, 60}, {21, 62}, {22, 70}, {25, 79}}},
};

void PrintTo(const Shrinking& shrinking, std::ostream* out) {
  *out << shrinking.name;
}

class MenuShrunk : public ::testing::TestWithParam<Shrinking> {};

TEST_P(MenuShrunk, GivesWayToTheNoticeAndComesBackWhole) {
  const Shrinking& c = GetParam();
  PtySession app(APPGEN_BINARY);
  // The status line shows while the rest of the first frame may still be on
  // its way; the title comes in the frame after it, so by then every other
  // row is whole.
  ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
  const std::vector<std::string> menu = screenRows(app.screen(), kMenuTitleRow);
  for (const TerminalSize& size : c.sizes) resize(app, size);
  const TerminalSize last = c.sizes.back();
  EXPECT_TRUE(app.waitFor([&](const VtermScreen& t) { return noticeShown(t, last); }))
      << "no notice for " << last.columns << "x" << last.rows;

  resize(app, kFull);
  EXPECT_TRUE(app.waitFor([&](const VtermScreen& t) {
    return screenRows(t, kMenuTitleRow) == menu;
  })) << "the menu did not come back whole:\n"
      << differences(screenRows(app.screen(), kMenuTitleRow), menu);
  app.send(kEscape);
  EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(console::kExitNormal)});
  EXPECT_TRUE(closingScreenShown(app.screen()));
  testing_support::expectTerminalRestored(app);
}

INSTANTIATE_TEST_SUITE_P(TerminalResizeEndToEnd, MenuShrunk, ::testing::ValuesIn(kShrinkings),
                         CaseName());

// The answers behind the hand-written expected Distro Site file.
const std::vector<std::string> kDistroSiteAnswers{
    "di Site", "Dina Isak", "30",        "Trondheim", "",    "Norway", "555-0303", "555-0304",
    "33600",   "FTP",       "The Board", "Renegade",  "50%", "42",     "well"};
constexpr std::size_t kAnswersBeforeShrinking = 7;

// Keys typed under the notice wait until the screen shows again, then fill
// in the rest of the form.
TEST(TerminalResizeEndToEnd, AFormFinishedUnderTheNoticeGoesOnOnceTheScreenFits) {
  const TerminalSize small{22, 70};
  PtySession app(APPGEN_BINARY);
  ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "no menu";
  app.send(kDown);
  app.send(kDown);
  app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, kFormHandleQuestion); }));
  for (std::size_t k = 0; k < kAnswersBeforeShrinking; ++k) {
    app.send(kDistroSiteAnswers[k]);
    app.send(kEnter);
  }
  resize(app, small);
  ASSERT_TRUE(app.waitFor([&](const VtermScreen& t) { return noticeShown(t, small); }));
  // Typed under the notice: the rest of the form, to its last line.
  for (std::size_t k = kAnswersBeforeShrinking; k < kDistroSiteAnswers.size(); ++k) {
    app.send(kDistroSiteAnswers[k]);
    app.send(kEnter);
  }
  constexpr std::chrono::milliseconds kWhileTheNoticeStands{300};
  EXPECT_FALSE(waitForFiles(app, {"DI-ZPH.APP"}, kWhileTheNoticeStands))
      << "the keys acted under the notice";
  EXPECT_TRUE(noticeShown(app.screen(), small));
  resize(app, kFull);
  ASSERT_TRUE(waitForFiles(app, {"DI-ZPH.APP"})) << "no file once the screen came back";
  ASSERT_TRUE(app.waitFor(testing_support::menuReady)) << "the menu did not come back";
  EXPECT_EQ(readFile(app.workingDirectory() + "/DI-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/distro-site.expected"));

  app.send(kEscape);
  EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(console::kExitNormal)});
  EXPECT_TRUE(closingScreenShown(app.screen())) << "the closing screen stays after the end";
  testing_support::expectTerminalRestored(app);
}

}  // namespace
