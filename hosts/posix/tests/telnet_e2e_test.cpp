// The telnet service as inetd, xinetd or systemd hand it a connection:
// started by systemd-socket-activate --inetd (socat where that is missing)
// on the loopback, on a port free at the time, and driven by a raw client
// that sends what telnet clients send besides keys, by two callers at once,
// and by inetutils' telnet in tmux.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/program_path.hpp"
#include "support/scratch_directory.hpp"
#include "support/socket_door.hpp"
#include "support/tmux_pane.hpp"
#include "support/vterm_screen.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::anyRowHas;
using testing_support::findInPath;
using testing_support::highlightOn;
using testing_support::kFormHandleQuestion;
using testing_support::menuReady;
using testing_support::readFile;
using testing_support::VtermScreen;
using testing_support::tmux::Pane;

constexpr unsigned char kIac = 0xFF;
constexpr unsigned char kSb = 0xFA;
constexpr unsigned char kSe = 0xF0;
constexpr unsigned char kWill = 0xFB;
// What a telnet client sends besides keys: DO SGA (PuTTY at connect), a
// window size report of 80x25 whose 0x50 would read as Down or "P".
constexpr std::string_view kDoSga = "\xff\xfd\x03";
constexpr std::string_view kWindowSize{"\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9};
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCrNul{"\r\0", 2};

// A port of the loopback nobody listens on now.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The service listening on the loopback, one program per connection, each
// with the connection as its standard input and output.
class Service {
 public:
  explicit Service(const std::string& spool) : port_(freePort()) {
    const std::string listen = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> command;
    if (auto activate = findInPath("systemd-socket-activate")) {
      command = {*activate, "--inetd",     "-a",       "-l",
                 listen,    APPGEN_BINARY, "--telnet", "--spool=" + spool};
    } else if (auto socat = findInPath("socat")) {
      command = {*socat, "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork",
                 std::string("EXEC:") + APPGEN_BINARY + " --telnet --spool=" + spool + ",nofork"};
    } else {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int quiet = ::open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& part : command) argv.push_back(part.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Ready once it accepts.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const int probe = connectTo(port_);
      if (probe >= 0) {
        close(probe);
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  ~Service() {
    if (pid_ > 0) {
      // Its own process group: the listener and the sessions it started.
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A telnet client by hand: it answers nothing, takes the protocol out of
// what the service sends and shows the rest in a terminal emulator.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(connectTo(port)) {}
  // The client's end of a connection made otherwise.
  struct Adopt {
    int fd;
  };
  explicit RawClient(Adopt end, bool cp437) : fd_(end.fd), cp437_(cp437) {}
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Reads what came until `done` holds; false when the time ran out or the
  // service closed the connection first.
  bool waitFor(const std::function<bool(const VtermScreen&)>& done,
               std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done(screen_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms || !pump(left)) return done(screen_);
    }
    return true;
  }
  // Reads until the service closes the connection.
  bool waitClosed(std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pump(left);
    }
    return true;
  }
  // Sends as much of `bytes` as the service takes, reading what it sends
  // meanwhile, until `patience` passes with nothing more taken; how much
  // it took.
  std::size_t offer(std::string_view bytes, std::chrono::milliseconds patience) {
    std::size_t taken = 0;
    auto progress = std::chrono::steady_clock::now();
    while (taken < bytes.size() && std::chrono::steady_clock::now() - progress < patience) {
      const ssize_t n = ::send(fd_, bytes.data() + taken, bytes.size() - taken, MSG_DONTWAIT);
      if (n > 0) {
        taken += static_cast<std::size_t>(n);
        progress = std::chrono::steady_clock::now();
      } else if (!pump(1ms) || closed_) {
        break;
      }
    }
    return taken;
  }
  const VtermScreen& screen() const { return screen_; }
  const std::string& commands() const { return commands_; }

 private:
  bool pump(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    std::string data;
    for (unsigned char c : std::string_view(buffer, static_cast<std::size_t>(n))) strip(c, data);
    screen_.feed(cp437_ ? testing_support::utf8FromCp437(data) : data);
    return true;
  }
  void strip(unsigned char c, std::string& data) {
    switch (state_) {
      case State::Data:
        if (c == kIac) {
          state_ = State::Iac;
        } else {
          data += static_cast<char>(c);
        }
        break;
      case State::Iac:
        if (c == kIac) {
          data += static_cast<char>(c);
          state_ = State::Data;
        } else if (c == kSb) {
          state_ = State::Sub;
        } else if (c >= kWill) {
          commands_ += static_cast<char>(c);
          state_ = State::Option;
        } else {
          state_ = State::Data;
        }
        break;
      case State::Option:
        commands_ += static_cast<char>(c);
        state_ = State::Data;
        break;
      case State::Sub:
        if (c == kIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        state_ = c == kSe ? State::Data : State::Sub;
        break;
    }
  }

  enum class State { Data, Iac, Option, Sub, SubIac };
  int fd_;
  bool cp437_ = false;  // the service speaks CP437
  State state_ = State::Data;
  VtermScreen screen_;
  std::string commands_;  // each negotiation as its command and option
  bool closed_ = false;
};

bool question(const VtermScreen& t, std::string_view text) {
  return t.text(testing_support::kFormQuestionRow, testing_support::kFormQuestionColumn,
                static_cast<int>(text.size())) == text;
}

std::vector<std::string> logLines(const std::filesystem::path& spool) {
  std::vector<std::string> lines;
  std::ifstream in(spool / "appgen.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TelnetService : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.emplace(spool_.path().string());
    if (!service_->ready()) GTEST_SKIP() << "neither systemd-socket-activate nor socat runs";
  }
  testing_support::ScratchDirectory spool_;
  std::optional<Service> service_;
};

TEST_F(TelnetService, StrayTelnetBytesAreNoKeysAndCrLfIsOneEnter) {
  RawClient caller(service_->port());
  ASSERT_TRUE(caller.connected());
  ASSERT_TRUE(caller.waitFor(menuReady)) << "no menu";
  // WILL ECHO, WILL SGA, DO SGA, DO NAWS, DO TTYPE, BINARY both ways.
  for (std::string_view wanted :
       {"\xfb\x01", "\xfb\x03", "\xfd\x03", "\xfd\x1f", "\xfd\x18", "\xfb\x00", "\xfd\x00"}) {
    EXPECT_NE(caller.commands().find(wanted), std::string::npos)
        << "not negotiated: " << int(static_cast<unsigned char>(wanted[0])) << " "
        << int(static_cast<unsigned char>(wanted[1]));
  }
  caller.send(kDoSga);
  caller.send(kWindowSize);
  caller.send("\x1b[B");
  ASSERT_TRUE(caller.waitFor([](const VtermScreen& t) { return highlightOn(t, 16); }))
      << "Down did not reach Courier";
  // The size report moved nothing: only Down did.
  std::this_thread::sleep_for(200ms);
  caller.waitFor([](const VtermScreen&) { return false; }, 100ms);
  EXPECT_TRUE(highlightOn(caller.screen(), 16));
  EXPECT_FALSE(highlightOn(caller.screen(), 17)) << "a byte of the size report read as Down";

  caller.send(kCrLf);
  ASSERT_TRUE(
      caller.waitFor([](const VtermScreen& t) { return question(t, kFormHandleQuestion); }));
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  caller.send(kDoSga);  // in the middle of a line: no Ctrl+C, no *Break*
  caller.send(answers[0]);
  caller.send(kCrLf);
  ASSERT_TRUE(caller.waitFor([](const VtermScreen& t) { return question(t, "Real Name: "); }))
      << "CR LF was not one Enter";
  EXPECT_FALSE(anyRowHas(caller.screen(), "*Break*"));
  for (std::size_t i = 1; i < answers.size(); ++i) {
    caller.send(answers[i]);
    caller.send(i % 2 == 0 ? kCrLf : kCrNul);
  }
  ASSERT_TRUE(caller.waitFor(menuReady)) << "no menu after the form";
  caller.send("\x1b");
  ASSERT_TRUE(caller.waitClosed()) << "the session did not end";
  EXPECT_FALSE(anyRowHas(caller.screen(), "*Break*"));
  EXPECT_EQ(readFile(spool_.path() / "CO-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture));
  const std::vector<std::string> logged = logLines(spool_.path());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(" node=\"127.0.0.1:"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find(" kind=Courier file=\"CO-ZPH.APP\""), std::string::npos) << logged[0];
}

TEST_F(TelnetService, TwoCallersWithTheSameFirstLettersLeaveTwoFiles) {
  RawClient first(service_->port());
  RawClient second(service_->port());
  for (RawClient* caller : {&first, &second}) {
    ASSERT_TRUE(caller->waitFor(menuReady));
    caller->send("\x1b[B\r");
    ASSERT_TRUE(
        caller->waitFor([](const VtermScreen& t) { return question(t, kFormHandleQuestion); }));
  }
  std::vector<std::string> answers = testing_support::kCourierAnswers;
  // Both handles begin with "co"; every line but the last, then both last
  // lines at once.
  for (RawClient* caller : {&first, &second}) {
    answers[0] = caller == &first ? "co first" : "CO second";
    for (std::size_t i = 0; i + 1 < answers.size(); ++i) caller->send(answers[i] + "\r");
  }
  first.send(answers.back() + "\r");
  second.send(answers.back() + "\r");
  for (RawClient* caller : {&first, &second}) {
    ASSERT_TRUE(caller->waitFor(menuReady)) << "no menu after the form";
    caller->send("\x1b");
    ASSERT_TRUE(caller->waitClosed());
  }
  std::vector<std::string> names = spool_.names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CO-ZPH.APP", "CO-ZPH01.APP", "appgen.log"}));
  const std::string a = readFile(spool_.path() / "CO-ZPH.APP");
  const std::string b = readFile(spool_.path() / "CO-ZPH01.APP");
  EXPECT_NE(a, b);
  EXPECT_TRUE((a.find("Handle: co first") != std::string::npos) !=
              (b.find("Handle: co first") != std::string::npos));
  EXPECT_EQ(logLines(spool_.path()).size(), 2u);
}

TEST_F(TelnetService, InetutilsTelnetInTmuxFillsAForm) {
  const auto telnet = findInPath("telnet");
  if (!findInPath("tmux") || !telnet) GTEST_SKIP() << "tmux or telnet is not installed";
  // inetutils' telnet in a tmux pane of 80x25, on a tmux server of the
  // test's own; the pane stays once telnet has ended, with the last screen.
  testing_support::tmux::Session caller({*telnet, "127.0.0.1", std::to_string(service_->port())});
  const auto shows = [&caller](std::string_view text) {
    return caller.waitFor([text](const Pane& p) { return p.contains(text); });
  };
  const auto answer = [&caller](const std::string& text) {
    if (!text.empty()) caller.literal(text);
    caller.key("Enter");
  };
  ASSERT_TRUE(shows(testing_support::kMenuTitle)) << caller.capture().lines();
  caller.key("Down");
  caller.key("Enter");
  ASSERT_TRUE(shows("Handle:")) << caller.capture().lines();
  answer("co Courier");
  ASSERT_TRUE(shows("Real Name:")) << caller.capture().lines();
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  for (std::size_t i = 1; i < answers.size(); ++i) answer(answers[i]);
  ASSERT_TRUE(shows("Select Quit or Escape")) << caller.capture().lines();
  caller.key("Escape");
  ASSERT_TRUE(shows("Programmed By")) << caller.capture().lines();
  EXPECT_FALSE(caller.capture().contains("*Break*"));
  // The session has ended once its file and log line are there.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (logLines(spool_.path()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(readFile(spool_.path() / "CO-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture));
}

// A board that hands its telnet connection to the door: the socket is a
// descriptor the door inherits, door32.sys names it, and the board has
// negotiated already. The door does not outlive the test.
class DoorOnASocket {
 public:
  explicit DoorOnASocket(const testing_support::ScratchDirectory& spool) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
    pid_ = testing_support::startSocketDoor(spool.path().string(), ends[1], ends[0]);
    close(ends[1]);
    callerEnd_ = ends[0];
  }
  ~DoorOnASocket() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  DoorOnASocket(const DoorOnASocket&) = delete;
  DoorOnASocket& operator=(const DoorOnASocket&) = delete;

  // The board's end of the connection, which the caller's client takes.
  int callerEnd() const { return callerEnd_; }
  // How the door ended, once it has; nothing where waitpid failed.
  std::optional<int> waitStatus() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int callerEnd_ = -1;
};

TEST(BoardSocket, TheDoorTakesTheConnectionWithoutNegotiatingAgain) {
  testing_support::ScratchDirectory spool;
  DoorOnASocket door(spool);
  RawClient caller(RawClient::Adopt{door.callerEnd()}, true);
  // The bytes as CP437, the door's default; the menu takes keys once its
  // title moves.
  ASSERT_TRUE(caller.waitFor(menuReady));
  caller.send(kDoSga);
  caller.send(kWindowSize);
  caller.send("\x1b[B");
  caller.send(kCrLf);
  ASSERT_TRUE(caller.waitFor([](const VtermScreen& t) {
    return question(t, "Handle:  co Courier");
  })) << "the handle does not stand typed";
  const std::vector<std::string>& answers = testing_support::kCourierAnswers;
  caller.send(kCrLf);  // the handle and the real name as they stand
  caller.send(kCrNul);
  for (std::size_t i = 2; i < answers.size(); ++i) {
    caller.send(answers[i]);
    caller.send(kCrLf);
  }
  ASSERT_TRUE(caller.waitFor(menuReady))
      << "no menu after the form; the question: " << caller.screen().text(12, 1, 80);
  caller.send("\x1b");
  ASSERT_TRUE(caller.waitClosed());
  const std::optional<int> status = door.waitStatus();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // Only what the client asked is answered.
  EXPECT_EQ(caller.commands(), "\xfb\x03");
  EXPECT_FALSE(anyRowHas(caller.screen(), "*Break*"));
  EXPECT_EQ(readFile(spool.path() / "CO-ZPH.APP"),
            readFile(std::string(APPGEN_FIXTURES) + "/" + testing_support::kCourierFixture));
}

// A caller pastes a megabyte at the door's menu and hangs up behind it: the
// menu takes one key a step, but the reader keeps reading the connection,
// holds only the PC's 15 keys and sees the hang-up at once; the door ends
// then, not after a megabyte of steps.
TEST(BoardSocket, AHangUpBehindAPastedBacklogEndsTheDoorAtOnce) {
  testing_support::ScratchDirectory spool;
  DoorOnASocket door(spool);
  RawClient caller(RawClient::Adopt{door.callerEnd()}, true);
  ASSERT_TRUE(caller.waitFor(menuReady));
  constexpr std::size_t kMegabyte = 1 << 20;
  EXPECT_EQ(caller.offer(std::string(kMegabyte, 'x'), 2s), kMegabyte)
      << "the door stopped reading its connection";
  ASSERT_EQ(shutdown(door.callerEnd(), SHUT_WR), 0);
  EXPECT_TRUE(caller.waitClosed()) << "the door still takes the pasted keys";
  const std::optional<int> status = door.waitStatus();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status)) << "the door was killed";
}

}  // namespace
