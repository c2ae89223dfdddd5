// The emergency ways out, each taken for real in a child process: a signal
// that ends the program, a crash, an exception that escapes, std::terminate,
// a signal in the middle of writing a file. The terminal must come back as
// it was, with the last screen visible, and no temporary file may stay.
#include "console/emergency.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/file_system.hpp"
#include "forms/file_writer.hpp"
#include "hosts/posix/emergency.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/terminal_host.hpp"
#include "support/pass_through_file_system.hpp"
#include "support/pty_session.hpp"
#include "support/scratch_directory.hpp"

namespace {

using console::Cell;
using console::Screen;
using hosts::posix::TerminalHost;
using testing_support::PseudoTerminal;
using testing_support::readFile;
using testing_support::sameSettings;
using testing_support::ScratchDirectory;
using testing_support::VtermScreen;
using testing_support::writeFile;

constexpr int kChildFailed = 99;
constexpr console::Cursor kLastCursor{7, 9, false};
constexpr std::string_view kTemporaryName = ".appgen-0badf00d";

Screen lastScreen() {
  Screen s;
  for (auto& cell : s.cells) cell = Cell{'.', 0x1E};
  s.cursor = kLastCursor;
  return s;
}

// Runs `body` in a child process and returns its wait status. The child
// dumps no core, and ends with kChildFailed if `body` returns.
int inChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    body();
    _exit(kChildFailed);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The host on the pseudo-terminal, the last screen shown, a temporary file
// guarded as a writer would.
forms::GuardedTemporary showLastScreenWithATemporaryFile(TerminalHost& host,
                                                         const std::string& temporary) {
  host.present(lastScreen());
  return forms::GuardedTemporary(
      hosts::posix::fileSystem(),
      [&] {
        writeFile(temporary, "half an applica");
        return temporary;
      },
      [](const std::string& path) { std::filesystem::remove(path); });
}

// The terminal as it was, the last screen still there, the cursor shown
// where the last screen had it.
void expectTerminalGivenBack(PseudoTerminal& pty, const termios& before) {
  EXPECT_TRUE(sameSettings(pty.settings(), before));
  VtermScreen& term = pty.screen();
  EXPECT_TRUE(pty.waitFor([](const VtermScreen& t) { return t.cursor().visible; }));
  while (pty.pump(std::chrono::milliseconds::zero())) {
  }
  EXPECT_EQ(term.cursor(), (console::Cursor{kLastCursor.row, kLastCursor.col, true}));
  EXPECT_EQ(term.text(1, 1, 3), "...");
  // What the shell writes next has its own colours and wraps.
  term.feed("$");
  EXPECT_TRUE(term.hasDefaultPen(kLastCursor.row, kLastCursor.col));
  term.feed("\x1b[1;80Hab");
  EXPECT_EQ(term.glyph(2, 1), U'b');
}

TEST(Emergency, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
  struct Case {
    const char* name;
    int signal;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"SIGTERM", SIGTERM, [] { raise(SIGTERM); }},
      {"SIGHUP", SIGHUP, [] { raise(SIGHUP); }},
      {"SIGINT", SIGINT, [] { raise(SIGINT); }},
      {"SIGQUIT", SIGQUIT, [] { raise(SIGQUIT); }},
      {"SIGPIPE", SIGPIPE, [] { raise(SIGPIPE); }},
      {"SIGSEGV sent", SIGSEGV, [] { raise(SIGSEGV); }},
      {"SIGBUS sent", SIGBUS, [] { raise(SIGBUS); }},
      {"SIGFPE sent", SIGFPE, [] { raise(SIGFPE); }},
      {"abort()", SIGABRT, [] { std::abort(); }},
      {"a write to memory it may not touch", SIGSEGV,
       [] {
         void* page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (page == MAP_FAILED) return;
         *static_cast<volatile int*>(page) = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string temporary = (dir.path() / kTemporaryName).string();
    PseudoTerminal pty;
    const termios before = pty.settings();
    const int status = inChild([&] {
      TerminalHost host(pty.slave(), pty.slave());
      const auto guard = showLastScreenWithATemporaryFile(host, temporary);
      c.end();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_TRUE(dir.names().empty()) << "the temporary file is left";
    expectTerminalGivenBack(pty, before);
  }
}

// Throws through a function pointer, so the compiler cannot see that the
// noexcept caller will end in std::terminate.
void (*volatile thrower)() = [] { throw std::runtime_error("out of the blue"); };
void callWithoutExceptions() noexcept {
  thrower();
}

TEST(Emergency, AnExceptionThatEscapesEndsWithOneLineAfterTheTerminalIsBack) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a standard exception", [] { throw std::runtime_error("the disk is on fire"); },
       "appgen: stopped by an unexpected error: the disk is on fire"},
      {"something else thrown", [] { throw 42; }, "appgen: stopped by an unexpected error"},
      {"an exception out of a noexcept function", [] { callWithoutExceptions(); },
       "appgen: stopped by an unexpected error: out of the blue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const std::string temporary = (dir.path() / kTemporaryName).string();
    PseudoTerminal pty;
    const termios before = pty.settings();
    const int status = inChild([&] {
      dup2(pty.slave(), STDERR_FILENO);
      _exit(console::emergency::runGuarded(hosts::posix::emergency::wayOut(), [&] {
        TerminalHost host(pty.slave(), pty.slave());
        const auto guard = showLastScreenWithATemporaryFile(host, temporary);
        c.fail();
        return 0;
      }));
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(dir.names().empty()) << "the temporary file is left";
    EXPECT_TRUE(sameSettings(pty.settings(), before));
    const VtermScreen& term = pty.screen();
    ASSERT_TRUE(pty.waitFor([&](const VtermScreen& t) {
      return t.text(kLastCursor.row, kLastCursor.col, static_cast<int>(c.message.size())) ==
             c.message;
    }));
    // Written after the terminal was given back: from the last screen's
    // cursor, and its line end a carriage return and line feed again.
    EXPECT_EQ(term.cursor(), (console::Cursor{kLastCursor.row + 1, 1, true}));
  }
}

// The host's own calls, with a signal arriving halfway through the content.
class InterruptedFileSystem final : public testing_support::PassThroughFileSystem {
 public:
  FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
    const FileError error = real_.write(file, bytes.substr(0, bytes.size() / 2), written);
    raise(SIGTERM);
    return error;
  }
};

TEST(Emergency, ASignalWhileAFileIsWrittenLeavesTheEarlierFileAndNoTemporary) {
  struct Case {
    const char* name;
    std::optional<std::string> earlier;  // the file before the write
  };
  const std::vector<Case> cases = {
      {"a new file", std::nullopt},
      {"a file written before", "the earlier application\r\n"},
  };
  const std::string name = "AB-ZPH.APP";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (c.earlier) writeFile(dir.path() / name, *c.earlier);
    PseudoTerminal pty;
    const int status = inChild([&] {
      TerminalHost host(pty.slave(), pty.slave());
      InterruptedFileSystem fs;
      forms::replaceFile(fs, name, std::string(1000, 'x'));
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    if (c.earlier) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{name});
      EXPECT_EQ(readFile(dir.path() / name), *c.earlier);
    } else {
      EXPECT_TRUE(dir.names().empty());
    }
  }
}

}  // namespace
