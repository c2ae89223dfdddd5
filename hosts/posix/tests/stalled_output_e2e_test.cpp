// The program on a terminal that stops reading its output, as a stalled
// link does: the screen's bytes back up until the terminal takes no more,
// and the program still reads and answers every key meanwhile. Once the
// terminal reads again, the last screen is exactly what a terminal read at
// once shows, and the terminal's descriptor, shared with the shell, has its
// flags as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Ending;
using testing_support::menuReady;
using testing_support::PtySession;
using testing_support::VtermScreen;

constexpr const char* kCourierFile = "CO-ZPH.APP";
// How often the window is resized to make the program draw everything
// again, until the terminal takes no more.
constexpr int kMostRepaints = 100;
constexpr auto kBetweenRepaints = 50ms;
constexpr auto kFileWait = 10s;
// Keys come as typed, one after another.
constexpr auto kBetweenKeys = 5ms;

// Whether the program's side of the terminal has room for one more byte,
// asked through a description of the test's own, which writes nothing.
bool terminalTakesMore(const PtySession& app) {
  const char* name = ptsname(const_cast<PtySession&>(app).terminal().master());
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open the terminal");
  pollfd p{fd, POLLOUT, 0};
  const bool room = poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
  close(fd);
  return room;
}

bool sharedDescriptorBlocks(PtySession& app) {
  const int flags = fcntl(app.terminal().slave(), F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

bool fileAppears(const std::filesystem::path& path) {
  const auto until = std::chrono::steady_clock::now() + kFileWait;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Down to the Courier form and Enter, then, once its first question shows,
// nothing more is read by `stall`; its answers and Escape at the menu come
// key by key.
void fillCourierAndQuit(PtySession& app, const std::function<void()>& stall) {
  using testing_support::kEnter;
  ASSERT_TRUE(app.waitFor(menuReady));
  app.send(testing_support::kDown);
  app.send(kEnter);
  ASSERT_TRUE(app.waitFor([](const VtermScreen& term) {
    return testing_support::anyRowHas(term, testing_support::kFormHandleQuestion);
  }));
  stall();
  std::vector<std::string> keys;
  for (const std::string& line : testing_support::kCourierAnswers) {
    for (char c : line) keys.emplace_back(1, c);
    keys.emplace_back(kEnter);
  }
  keys.emplace_back(testing_support::kSpareKey);
  keys.emplace_back(testing_support::kEscape);
  for (const std::string& key : keys) {
    app.send(key);
    std::this_thread::sleep_for(kBetweenKeys);
  }
}

// Every cell's glyph and colours (a blank's background only: its
// foreground shows nothing), and the cursor, as one text to compare.
std::string cellsOf(const VtermScreen& term) {
  std::string cells;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      cells += term.text(row, column, 1);
      const auto colours = term.colours(row, column);
      if (!colours) {
        cells += "-";
      } else if (term.glyph(row, column) == U' ' && !colours->blink) {
        cells += "/" + std::to_string(colours->background);
      } else {
        cells += std::to_string(colours->foreground) + "/" + std::to_string(colours->background) +
                 (colours->blink ? "b" : "");
      }
      cells += ' ';
    }
    cells += '\n';
  }
  const console::Cursor at = term.cursor();
  cells += "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) +
           (at.visible ? " shown" : " hidden");
  return cells;
}

TEST(StalledOutput, KeysAreAnsweredWhileTheTerminalReadsNothing) {
  // What a terminal read at once shows at the end.
  PtySession reference(APPGEN_BINARY);
  fillCourierAndQuit(reference, [] {});
  ASSERT_EQ(reference.waitEnd(), Ending::exited(0));
  ASSERT_TRUE(std::filesystem::exists(reference.workingDirectory() + "/" + kCourierFile));

  PtySession app(APPGEN_BINARY);
  fillCourierAndQuit(app, [&app] {
    // From here on nothing is read: each resize makes the program draw the
    // whole screen again, until the terminal takes no more of it.
    for (int i = 0; i < kMostRepaints && terminalTakesMore(app); ++i) {
      app.terminal().resize(console::kRows + 1 + i % 2, console::kColumns);
      std::this_thread::sleep_for(kBetweenRepaints);
    }
    app.terminal().resize(console::kRows, console::kColumns);
    std::this_thread::sleep_for(kBetweenRepaints);
    ASSERT_FALSE(terminalTakesMore(app));
  });
  // The whole form was read and saved while the terminal read nothing.
  EXPECT_TRUE(fileAppears(app.workingDirectory() + "/" + kCourierFile));
  EXPECT_FALSE(terminalTakesMore(app));
  EXPECT_TRUE(sharedDescriptorBlocks(app));

  // Read again, the terminal shows what the one read at once showed.
  ASSERT_EQ(app.waitEnd(), Ending::exited(0));
  EXPECT_EQ(cellsOf(app.screen()), cellsOf(reference.screen()));
  EXPECT_EQ(testing_support::readFile(app.workingDirectory() + "/" + kCourierFile),
            testing_support::readFile(reference.workingDirectory() + "/" + kCourierFile));
  EXPECT_TRUE(sharedDescriptorBlocks(app));
  testing_support::expectTerminalRestored(app);
}

}  // namespace
