// The built program as a command: its options, its usage errors, and plain
// mode through pipes and a real terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "support/app_screens.hpp"
#include "support/fixture_answers.hpp"
#include "support/hostile_places.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using testing_support::anyRowHas;
using testing_support::Ending;
using testing_support::fixtureForms;
using testing_support::Launch;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::PtySession;
using testing_support::readFile;
using testing_support::ScratchDirectory;
using testing_support::utf8Of;
using testing_support::VtermScreen;

constexpr int kExitUsage = 2;

std::string fixture(const std::string& name) {
  return readFile(std::string(APPGEN_FIXTURES) + "/" + name);
}

// The built program run as a script runs it, in `dir`.
ProgramResult runIn(const ScratchDirectory& dir, std::vector<std::string> arguments,
                    std::string input, std::vector<std::string> environment = {}) {
  ProgramRun run;
  run.directory = dir.path();
  run.arguments = std::move(arguments);
  run.keys = std::move(input);
  run.environment = std::move(environment);
  return testing_support::runProgram(run);
}

// The same with no input, in a fresh directory.
ProgramResult run(std::vector<std::string> arguments) {
  ScratchDirectory dir;
  return runIn(dir, std::move(arguments), "");
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  const std::string version = std::string("appgen ") + APPGEN_VERSION + "\n";
  struct Case {
    std::vector<std::string> arguments;
    bool help;  // else the version
  };
  const std::vector<Case> cases = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--palette=ansi", "--help"}, true},
      // Answered at once: what follows is not read.
      {{"--help", "--bogus"}, true},
      {{"--version"}, false},
      {{"-V"}, false},
      {{"--plain", "--version", "stray"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto result = run(c.arguments);
    EXPECT_EQ(result.ending, Ending::exited(console::kExitNormal));
    EXPECT_EQ(result.errors, "");
    if (c.help) {
      EXPECT_TRUE(result.screen.starts_with("Usage: appgen [OPTION]...\n")) << result.screen;
      for (const char* option : {"--plain", "--palette=cga|ansi", "--charset=utf-8|cp437",
                                 "-h, --help", "-V, --version"}) {
        EXPECT_NE(result.screen.find(option), std::string::npos) << option;
      }
    } else {
      EXPECT_EQ(result.screen, version);
    }
  }
}

TEST(CommandLine, AMistakeIsOneLineOnStandardErrorNamingItAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"stray"}, "'stray'"},
      {{"--plain", "stray"}, "'stray'"},
      {{"--", "--plain"}, "'--plain'"},
      {{"--help=yes"}, "'--help'"},
      {{"--plain=yes"}, "'--plain'"},
      {{"--palette"}, "'--palette'"},
      {{"--palette=vga"}, "'vga'"},
      {{"--palette", "CGA"}, "'CGA'"},
      {{"--charset=latin1"}, "'latin1'"},
      {{"--charset="}, "''"},
      {{"--console=classic"}, "'classic'"},
      // An abbreviation of several options says so and names them.
      {{"--p"}, "'--p' is ambiguous: --plain or --palette"},
      {{"--spool-"}, "'--spool-' is ambiguous: --spool-files, --spool-bytes or --spool-free"},
      // Control characters of an argument are shown escaped, never sent.
      {{"--\x1b]0;owned\x07"}, "'--\\x1b]0;owned\\x07'"},
      {{"\x1b[2J"}, "'\\x1b[2J'"},
      {{"--palette=\x9b"
        "1m"},
       "'\\x9b1m'"},
      {{"--charset=\xc2\x9b"
        "1m"},
       "'\\xc2\\x9b1m'"},
      {{"--charset=caf\xc3\xa9\\"}, "'caf\xc3\xa9\\\\'"},
      {{"--idle=\x1b[2J"}, "'\\x1b[2J'"},
      {{"--lifetime", "\x1b]0;owned\x07"}, "'\\x1b]0;owned\\x07'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto result = run(c.arguments);
    EXPECT_EQ(result.ending, Ending::exited(kExitUsage));
    EXPECT_EQ(result.screen, "");
    ASSERT_TRUE(result.errors.starts_with("appgen: ")) << result.errors;
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1)
        << "not one line: " << result.errors;
    EXPECT_TRUE(std::none_of(result.errors.begin(), result.errors.end() - 1,
                             [](char sent) {
                               const auto byte = static_cast<unsigned char>(sent);
                               return byte < 0x20 || byte == 0x7f;
                             }))
        << "a control character reached the terminal: " << result.errors;
    EXPECT_NE(result.errors.find(c.named), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("appgen --help"), std::string::npos) << result.errors;
  }
}

TEST(CommandLine, AcceptedOptionsRunTheFullScreenProgramAsWithout) {
  // With no keys at all the full screen ends as it always has: "End of
  // input" on its screen, status 1.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--palette=cga"},
      {"--palette", "ansi"},
      {"--charset=utf-8"},
      {"--charset=cp437", "--palette=ansi"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const auto result = run(arguments);
    EXPECT_EQ(result.ending, Ending::exited(console::kExitInputClosed));
    EXPECT_NE(result.screen.find("End of input"), std::string::npos);
    EXPECT_NE(result.screen.find("\x1b["), std::string::npos) << "no screen drawn";
  }
}

TEST(CommandLine, AnswersInATerminalDrawNothingAndLeaveItsModes) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string shown;  // on the terminal; empty: nothing at all
  };
  const std::vector<Case> cases = {
      {{"--help"}, console::kExitNormal, "Usage: appgen"},
      {{"--version"}, console::kExitNormal, "appgen "},
      {{"--bogus"}, kExitUsage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    Launch launch;
    launch.arguments = c.arguments;
    PtySession app(APPGEN_BINARY, launch);
    EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(c.status)});
    const std::string& output = app.terminal().output();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape sequence was written";
    if (c.shown.empty()) {
      EXPECT_EQ(output, "");
    } else {
      EXPECT_NE(output.find(c.shown), std::string::npos);
    }
    EXPECT_TRUE(testing_support::sameSettings(app.terminal().settings(), app.settingsBefore()));
  }
}

// What a script pipes into plain mode for a fixture's form, and then Quit.
std::string plainScript(const testing_support::FixtureForm& form) {
  std::string script = std::to_string(form.menuNumber) + "\n";
  for (const std::string& line : form.lines) script += utf8Of(line) + "\n";
  return script + "5\n";
}

// The same form through the full screen from a pipe.
std::string fullScreenScript(const testing_support::FixtureForm& form) {
  std::vector<std::string> typed;
  for (const std::string& line : form.lines) typed.push_back(utf8Of(line));
  return testing_support::formScript(form.menuNumber, typed);
}

const std::vector<std::string> kUtf8Locale{"LC_ALL=C.UTF-8"};

TEST(CommandLine, PlainModeFromAPipeWritesEachFixtureAsTheFullScreenDoes) {
  for (const auto& form : fixtureForms()) {
    SCOPED_TRACE(form.name);
    ScratchDirectory plainDir;
    const auto plain = runIn(plainDir, {"--plain"}, plainScript(form), kUtf8Locale);
    EXPECT_EQ(plain.ending, Ending::exited(console::kExitNormal)) << plain.errors;
    EXPECT_EQ(plain.screen.find('\x1b'), std::string::npos) << "plain mode drew something";
    ScratchDirectory screenDir;
    const auto screen = runIn(screenDir, {}, fullScreenScript(form), kUtf8Locale);
    EXPECT_EQ(screen.ending, Ending::exited(console::kExitNormal)) << screen.errors;

    ASSERT_EQ(plainDir.names(), std::vector<std::string>{form.fileName});
    ASSERT_EQ(screenDir.names(), std::vector<std::string>{form.fileName});
    EXPECT_EQ(readFile(plainDir.path() / form.fileName), fixture(form.fixture));
    EXPECT_EQ(readFile(plainDir.path() / form.fileName),
              readFile(screenDir.path() / form.fileName));
  }
}

TEST(CommandLine, PlainModeSpeaksTheLocalesCharsetUnlessToldOne) {
  // The courier form with a handle beginning with e acute.
  auto courierWithHandle = [](const std::string& handle) {
    testing_support::FixtureForm form = fixtureForms()[1];
    std::string script = "2\n" + handle + "\n";
    for (std::size_t i = 1; i < form.lines.size(); ++i) script += form.lines[i] + "\n";
    return script;
  };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string handle;    // as typed
    std::string fileName;  // empty: refused, and the input runs out
  };
  const std::vector<Case> cases = {
      {"a UTF-8 locale", {"--plain"}, kUtf8Locale, "\xc3\xa9t", "\xc3\xa9T-ZPH.APP"},
      {"the C locale reads ASCII", {"--plain"}, {"LC_ALL=C"}, "\xc3\xa9t", ""},
      {"--charset=cp437 in a UTF-8 locale",
       {"--plain", "--charset=cp437"},
       kUtf8Locale,
       "\x82t",
       "\xc3\xa9T-ZPH.APP"},
      {"--charset=utf-8 in the C locale",
       {"--plain", "--charset=utf-8"},
       {"LC_ALL=C"},
       "\xc3\xa9t",
       "\xc3\xa9T-ZPH.APP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const auto result = runIn(dir, c.arguments, courierWithHandle(c.handle), c.environment);
    if (c.fileName.empty()) {
      EXPECT_EQ(result.ending, Ending::exited(console::kExitInputClosed));
      EXPECT_NE(result.errors.find("not ASCII text"), std::string::npos) << result.errors;
      EXPECT_TRUE(dir.names().empty());
    } else {
      EXPECT_EQ(result.ending, Ending::exited(console::kExitNormal)) << result.errors;
      EXPECT_EQ(dir.names(), std::vector<std::string>{c.fileName});
    }
  }
}

TEST(CommandLine, PlainModeInATerminalUsesItsLineEditingAndCtrlCEndsWith130) {
  constexpr char kErase = '\x7f';      // the terminal's own erase character
  constexpr char kInterrupt = '\x03';  // and its interrupt
  auto shows = [](std::string_view text) {
    return [text](const VtermScreen& t) { return anyRowHas(t, text); };
  };
  struct Case {
    const char* name;
    bool interruptAfterHandle;
  };
  for (const Case& c : {Case{"whole form", false}, Case{"Ctrl+C after the handle", true}}) {
    SCOPED_TRACE(c.name);
    Launch launch;
    launch.arguments = {"--plain"};
    PtySession app(APPGEN_BINARY, launch);
    ASSERT_TRUE(app.waitFor(shows("Choose 1 to 5:")));
    // Nothing of the terminal's settings is changed: canonical input, echo.
    EXPECT_TRUE(testing_support::sameSettings(app.terminal().settings(), app.settingsBefore()));
    EXPECT_TRUE(app.terminal().settings().c_lflag & ICANON);
    app.send("2\n");
    ASSERT_TRUE(app.waitFor(shows("Handle:")));
    app.send(std::string("cx") + kErase + "o Courier\n");
    ASSERT_TRUE(app.waitFor(shows("Real Name:")));
    if (c.interruptAfterHandle) {
      app.send(std::string("Carl") + kInterrupt);
      EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(console::kExitBreak)});
      EXPECT_TRUE(app.files().empty());
    } else {
      const auto& lines = fixtureForms()[1].lines;
      for (std::size_t i = 1; i < lines.size(); ++i) app.send(lines[i] + "\n");
      ASSERT_TRUE(app.waitFor(shows("Written to CO-ZPH.APP")));
      app.send("5\n");
      EXPECT_EQ(app.waitEnd(), std::optional{Ending::exited(console::kExitNormal)});
      EXPECT_EQ(readFile(app.workingDirectory() + "/CO-ZPH.APP"), fixture("courier.expected"));
    }
    EXPECT_EQ(app.terminal().output().find('\x1b'), std::string::npos);
    EXPECT_TRUE(testing_support::sameSettings(app.terminal().settings(), app.settingsBefore()));
  }
}

}  // namespace
