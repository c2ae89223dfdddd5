// The program as a board runs it for a caller: a pseudo-terminal of 80x25
// with a TERM that has no terminfo entry, as boards often set it, and a
// drop file. A form filled in lands in the spool as the fixture file, with
// the caller's handle standing typed; a hang-up, an idle caller and a
// caller whose time is up each end the session with nothing left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "console/timed_host.hpp"
#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"
#include "support/temporary_directory.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::anyRowHas;
using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kFormHandleQuestion;
using testing_support::Launch;
using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::readFile;
using testing_support::VtermScreen;

constexpr const char* kNoSuchTerminal = "TERM=boardterm-9000";
constexpr const char* kCourierHandle = "co Courier";
constexpr const char* kCourierName = "Carl Olsen";

// A drop file in a directory of its own, outside the spool.
class DropFile {
 public:
  explicit DropFile(const std::string& content)
      : path_((directory_.path() / "door32.sys").string()) {
    testing_support::writeFile(path_, content);
  }
  const std::string& path() const { return path_; }

 private:
  testing_support::TemporaryDirectory directory_{"appgen-drop-"};
  std::string path_;
};

// door32.sys of a caller on standard input and output.
std::string door32(const std::string& minutes, const std::string& emulation = "1") {
  return "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n17\r\n" + std::string(kCourierName) + "\r\n" +
         kCourierHandle + "\r\n50\r\n" + minutes + "\r\n" + emulation + "\r\n3\r\n";
}

Launch boardLaunch(const DropFile& drop, std::vector<std::string> more = {}) {
  Launch launch;
  launch.arguments = {"--door=" + drop.path()};
  launch.arguments.insert(launch.arguments.end(), more.begin(), more.end());
  launch.environment = {kNoSuchTerminal};
  launch.cp437Terminal = true;
  return launch;
}

std::vector<std::string> leftBehind(const PtySession& app) {
  std::vector<std::string> names = app.files();
  std::sort(names.begin(), names.end());
  return names;
}

bool handleQuestion(const VtermScreen& t) {
  return anyRowHas(t, kFormHandleQuestion);
}

TEST(MiniBoard, ACourierFormLandsInTheSpoolWithTheHandleTyped) {
  const DropFile drop(door32("45"));
  PtySession app(APPGEN_BINARY, boardLaunch(drop));
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu";
  app.send(kDown);
  app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return anyRowHas(t, std::string(kFormHandleQuestion) + " " + kCourierHandle);
  })) << "the handle does not stand typed";
  // The handle and the real name are taken as they stand; the rest typed.
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  ASSERT_EQ(answers[0], kCourierHandle);
  ASSERT_EQ(answers[1], kCourierName);
  app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return anyRowHas(t, std::string("Real Name:  ") + kCourierName);
  }));
  app.send(kEnter);
  for (std::size_t i = 2; i < answers.size(); ++i) {
    app.send(answers[i]);
    app.send(kEnter);
  }
  ASSERT_TRUE(app.waitFor(menuReady)) << "no menu after the form";
  app.send("\x1b");
  ASSERT_EQ(app.waitExit(), 0);
  EXPECT_EQ(leftBehind(app), (std::vector<std::string>{"CO-ZPH.APP", "appgen.log"}));
  EXPECT_EQ(readFile(app.workingDirectory() + "/CO-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture));
  const std::string log = readFile(app.workingDirectory() + "/appgen.log");
  EXPECT_NE(log.find(" node=\"3\" user=\"co Courier\" kind=Courier file=\"CO-ZPH.APP\"\n"),
            std::string::npos)
      << log;
}

TEST(MiniBoard, TheScreenIsCp437ForTheCaller) {
  const DropFile drop(door32("45"));
  PtySession app(APPGEN_BINARY, boardLaunch(drop));
  ASSERT_TRUE(app.waitFor(menuReady));
  // The title's epsilon goes out as its one CP437 byte, never as UTF-8.
  EXPECT_NE(app.terminal().output().find("Z\xEE"), std::string::npos);
  EXPECT_EQ(app.terminal().output().find("\xCE\xB5"), std::string::npos);
}

struct Ending {
  const char* name;
  std::string minutes;               // in the drop file
  std::vector<std::string> options;  // more options
  bool hangUp;                       // the caller hangs up in the middle of the form
  const char* lastWords;             // on the bottom row at the end, if any
};

TEST(MiniBoard, EachEndingLeavesNothingBehind) {
  const Ending endings[] = {
      {"hang-up", "45", {}, true, nullptr},
      {"idle", "45", {"--idle=0.05"}, false, "No key for too long: the session has ended."},
      {"time up", "45", {"--lifetime=0.05"}, false, "Your time is up: the session has ended."},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    const DropFile drop(door32(e.minutes));
    PtySession app(APPGEN_BINARY, boardLaunch(drop, e.options));
    ASSERT_TRUE(app.waitFor(menuReady));
    app.send(kEnter);
    ASSERT_TRUE(app.waitFor(handleQuestion));
    app.send(kEnter);
    app.send("half an answer");
    const auto start = std::chrono::steady_clock::now();
    if (e.hangUp) app.terminal().closeMaster();
    const std::optional<int> status = app.waitExit();
    ASSERT_TRUE(status) << "still running";
    if (e.hangUp) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "a hang-up ends within a second";
    } else {
      EXPECT_EQ(*status, 1);
      EXPECT_NE(app.screen().text(25, 1, 80).find(e.lastWords), std::string::npos)
          << app.screen().text(25, 1, 80);
    }
    EXPECT_TRUE(leftBehind(app).empty()) << leftBehind(app).front();
  }
}

struct BadDrop {
  const char* name;
  std::string content;
  const char* says;
};

TEST(MiniBoard, ADropFileThatCannotBeUsedIsOneLineBeforeAnyScreen) {
  const BadDrop drops[] = {
      {"not a drop file", "hello\n", "neither door32.sys nor DOOR.SYS"},
      {"a socket handle", "2\n250\n38400\nBBS\n", "socket handle"},
  };
  for (const BadDrop& d : drops) {
    SCOPED_TRACE(d.name);
    const DropFile drop(d.content);
    PtySession app(APPGEN_BINARY, boardLaunch(drop));
    EXPECT_EQ(app.waitExit(), 2);
    EXPECT_EQ(app.terminal().output(), "") << "a screen was drawn";
    const std::string errors = app.errors();
    EXPECT_NE(errors.find(d.says), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

TEST(MiniBoard, AnAsciiCallerGetsPlainModeEchoedAndEditedByTheProgram) {
  const DropFile drop(door32("45", "0"));
  PtySession app(APPGEN_BINARY, boardLaunch(drop));
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, "Choose 1 to 5:"); }));
  EXPECT_TRUE(anyRowHas(app.screen(), "2 Apply to be a Courier"));
  app.send("2\r");
  // The handle stands typed, echoed by the program on the caller's line.
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, kCourierHandle); }));
  app.send("\r");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, kCourierName); }));
  // "Carl Olsen" less five characters with DEL and Backspace, then again.
  app.send("\x7f\x7f\x08\x08\x7fOlsen\r");
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  for (std::size_t i = 2; i < answers.size(); ++i) app.send(answers[i] + "\r");
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) {
    return anyRowHas(t, "Written to CO-ZPH.APP");
  })) << app.screen().text(24, 1, 80);
  app.send("5\r");
  ASSERT_EQ(app.waitExit(), 0);
  EXPECT_EQ(readFile(app.workingDirectory() + "/CO-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture));
  // Every byte the caller was sent is ASCII, and lines end in CR LF.
  const std::string& sent = app.terminal().output();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
            0);
  EXPECT_NE(sent.find("Choose 1 to 5:\r\n"), std::string::npos);
}

// An ASCII caller idle at the list: the line that says why, status 1 as
// for every caller whose limits end the session, and no closing texts.
TEST(MiniBoard, AnAsciiCallersSessionEndsByItsLimitWithStatusOne) {
  const DropFile drop(door32("45", "0"));
  PtySession app(APPGEN_BINARY, boardLaunch(drop, {"--idle=0.02"}));
  ASSERT_TRUE(app.waitFor([](const VtermScreen& t) { return anyRowHas(t, "Choose 1 to 5:"); }));
  ASSERT_EQ(app.waitExit(), std::optional{1}) << "the session did not end";
  EXPECT_TRUE(anyRowHas(app.screen(), console::kIdleNotice));
  EXPECT_TRUE(anyRowHas(app.screen(), console::kIdleEnded));
  EXPECT_FALSE(anyRowHas(app.screen(), "Programmed By")) << "the closing texts were shown";
  EXPECT_TRUE(leftBehind(app).empty()) << leftBehind(app).front();
}

}  // namespace
