// The program on a terminal, and as a door on a board's socket, whose
// other end stops reading, as a stalled link does: the screen's bytes back
// up until the output takes no more, and the program still reads and
// answers every key meanwhile. Once the other end reads again, the last
// screen is exactly what a terminal read at once shows, and the
// descriptor, shared with the shell or the board, has its flags as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"
#include "support/socket_door.hpp"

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
constexpr int kRepaintsPastFull = 11;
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
        cells += '/';
        cells += std::to_string(colours->background);
      } else {
        cells += std::to_string(colours->foreground);
        cells += '/';
        cells += std::to_string(colours->background);
        if (colours->blink) cells += 'b';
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

// The program as a board's door on a socket (door32.sys, comm type 2) whose
// send buffer is small, the caller's end read into an emulator as CP437.
class DoorOnASmallSocket {
 public:
  static constexpr int kSendBuffer = 4096;

  DoorOnASmallSocket() {
    std::string pattern = (std::filesystem::temp_directory_path() / "appgen-door-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    directory_ = pattern;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
    const int size = kSendBuffer;
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    pid_ = testing_support::startSocketDoor(directory_, ends[1], ends[0]);
    caller_ = ends[0];
    door_ = ends[1];  // kept, to see its room and its flags
  }
  ~DoorOnASmallSocket() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(caller_);
    close(door_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  DoorOnASmallSocket(const DoorOnASmallSocket&) = delete;
  DoorOnASmallSocket& operator=(const DoorOnASmallSocket&) = delete;

  void send(std::string_view bytes) {
    if (::send(caller_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("send");
    }
  }
  // Reads what came until `done` holds; false after kFileWait.
  bool readUntil(const std::function<bool(const VtermScreen&)>& done) {
    const auto until = std::chrono::steady_clock::now() + kFileWait;
    while (!done(screen_)) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(caller_, buffer, sizeof buffer, 0);
      if (n <= 0) return done(screen_);
      screen_.feed(
          testing_support::utf8FromCp437(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
    return true;
  }
  bool takesMore() const {
    pollfd p{door_, POLLOUT, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
  }
  bool blocks() const {
    const int flags = fcntl(door_, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
  }
  std::optional<int> exitStatus() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
  }
  const std::string& directory() const { return directory_; }
  const VtermScreen& screen() const { return screen_; }

 private:
  std::string directory_;
  pid_t pid_ = -1;
  int caller_ = -1;
  int door_ = -1;
  VtermScreen screen_;
};

// A telnet client's report of its window's size.
std::string windowOf(int rows) {
  const char report[] = {'\xff', '\xfa', '\x1f', 0, 80, 0, static_cast<char>(rows), '\xff', '\xf0'};
  return std::string(report, sizeof report);
}

TEST(StalledOutput, ADoorAnswersKeysWhileTheCallerReadsNothing) {
  DoorOnASmallSocket door;
  ASSERT_TRUE(door.readUntil(menuReady));
  door.send(testing_support::kDown);
  door.send("\r\n");
  ASSERT_TRUE(door.readUntil([](const VtermScreen& term) {
    return testing_support::anyRowHas(term, testing_support::kFormHandleQuestion);
  }));
  // Nothing is read from here on; each new window size makes the door draw
  // the whole screen again, until its socket takes no more.
  for (int i = 0; i < kMostRepaints && door.takesMore(); ++i) {
    door.send(windowOf(console::kRows + 1 + i % 2));
    std::this_thread::sleep_for(kBetweenRepaints);
  }
  ASSERT_FALSE(door.takesMore());
  // The socket shows the door what waits in it, so no frame goes now; but a
  // new size is drawn at once. A socket that polls as full still takes a
  // few writes: a few more sizes fill it up.
  for (int i = 0; i < kRepaintsPastFull; ++i) {
    door.send(windowOf(console::kRows + 1 + i % 2));
    std::this_thread::sleep_for(kBetweenRepaints);
  }
  // The handle and the real name stand typed; the rest of the form, and
  // Escape at the menu.
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (i >= 2) {
      for (char c : answers[i]) {
        door.send(std::string(1, c));
        std::this_thread::sleep_for(kBetweenKeys);
      }
    }
    door.send("\r\n");
  }
  door.send(testing_support::kSpareKey);
  door.send(testing_support::kEscape);
  const std::string saved = door.directory() + "/" + kCourierFile;
  EXPECT_TRUE(fileAppears(saved));
  EXPECT_FALSE(door.takesMore());
  EXPECT_TRUE(door.blocks());

  ASSERT_TRUE(door.readUntil(testing_support::closingScreenShown));
  EXPECT_EQ(door.exitStatus(), std::optional(0));
  EXPECT_EQ(testing_support::readFile(saved),
            testing_support::readFile(std::string(APPGEN_FIXTURES) + "/" +
                                      testing_support::kCourierFixture));
  EXPECT_TRUE(door.blocks());
}

}  // namespace
