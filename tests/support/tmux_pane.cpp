/*
 * Drives a program inside a private tmux server and turns what its pane shows into cells that can
 * be compared. Session methods build tmux command lines, which Session::tmux passes to run; that
 * spawns the client, waits for it and reads its output back from a file. The constructor comes
 * first, as it starts the server and the session that later calls name. capture gives the printed
 * pane to Pane, which walks the text once while pen_ carries the current colours from cell to
 * cell. The exit status goes another way: the pane's shell writes it to a file that waitExitWithin
 * polls.
 */
#include "support/tmux_pane.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/utf8.hpp"

extern char** environ;

namespace testing_support::tmux {

namespace {

constexpr std::string_view kSessionName = "app";
constexpr int kColumns = 80;

// ANSI colour numbers are RGB bits (red 1, green 2, blue 4); PC colour
// numbers are IRGB bits (blue 1, green 2, red 4, bright 8).
int pcFromAnsi(int ansi, bool bright) {
  // Red and blue swap places while green keeps the value 2: ANSI 1 (red) gives 4, and bright ANSI
  // 4 (blue) gives 1 | 8 = 9.
  return ((ansi & 1) ? 4 : 0) | (ansi & 2) | ((ansi & 4) ? 1 : 0) | (bright ? 8 : 0);
}

int nearestCga(int r, int g, int b) {
  static constexpr int kCga[16][3] = {
      {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
      {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int d = (kCga[i][0] - r) * (kCga[i][0] - r) + (kCga[i][1] - g) * (kCga[i][1] - g) +
                  (kCga[i][2] - b) * (kCga[i][2] - b);
    // The strict comparison lets the lower number win a tie. For (200, 0, 0) entry 4 is at squared
    // distance 30 * 30 = 900 and nothing is nearer, so 4 is returned.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

bool unset(std::string_view variable, const std::vector<std::string>& names) {
  if (variable.substr(0, 5) == "TMUX=") return true;
  for (const std::string& name : names) {
    // The '=' has to follow the name directly: the name "TERM" drops "TERM=xterm" but keeps
    // "TERMINFO=/x".
    if (variable.size() > name.size() && variable.substr(0, name.size()) == name &&
        variable[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

}  // namespace

Pane::Pane(std::string_view captured) {
  // One row exists from the start, so rows_.back() is valid for a glyph that comes before any line
  // end.
  rows_.emplace_back();
  for (std::size_t i = 0; i < captured.size();) {
    const auto byte = static_cast<unsigned char>(captured[i]);
    if (byte == '\x1b') {
      i = readEscape(captured, i);
    } else if (byte == '\n') {
      rows_.emplace_back();
      ++i;
    } else {
      const console::utf8::Decoded glyph =
          console::utf8::decode(captured, i, console::utf8::Strictness::Scalar);
      i += glyph.size;
      PaneCell cell = pen_;
      cell.glyph = glyph.value.value_or(U'\uFFFD');
      rows_.back().push_back(cell);
    }
  }
  // Each line end opens another row, so "a\nb\n" leaves an empty third one, dropped here. Only one
  // goes: blank lines before it stay, and an empty capture ends with no rows.
  if (rows_.back().empty()) rows_.pop_back();
}

PaneCell Pane::at(int row, int column) const {
  if (row < 1 || row > rows()) return {};
  const std::vector<PaneCell>& line = rows_[static_cast<std::size_t>(row - 1)];
  if (column < 1 || column > static_cast<int>(line.size())) return {};
  return line[static_cast<std::size_t>(column - 1)];
}

std::string Pane::text(int row, int column, int length) const {
  std::string s;
  // Reading through at() turns cells past the line's end into spaces, so a short line still gives
  // `length` cells; blank needs that to compare a row with 80 spaces.
  for (int c = column; c < column + length; ++c) console::cp437::appendUtf8(s, at(row, c).glyph);
  return s;
}

std::string Pane::row(int r) const {
  return text(r, 1, kColumns);
}

bool Pane::blank(int r) const {
  return row(r) == std::string(kColumns, ' ');
}

bool Pane::contains(std::string_view wanted) const {
  for (int r = 1; r <= rows(); ++r) {
    // Each row is searched by itself, so text that wraps onto the next row is not found.
    if (row(r).find(wanted) != std::string::npos) return true;
  }
  return false;
}

std::string Pane::lines() const {
  std::string all;
  for (int r = 1; r <= rows(); ++r) all += row(r) + "\n";
  return all;
}

std::size_t Pane::readEscape(std::string_view s, std::size_t at) {
  const std::size_t end = s.find('m', at);
  if (s.substr(at, 2) != "\x1b[" || end == std::string_view::npos) {
    throw std::runtime_error("unexpected escape sequence in the capture");
  }
  std::vector<int> params;
  std::stringstream list(std::string(s.substr(at + 2, end - at - 2)));
  // An empty parameter counts as 0: "1;;31" is read as 1, 0, 31.
  for (std::string p; std::getline(list, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
  // ESC [ m has no parameters at all and means a reset, the same as ESC [ 0 m.
  if (params.empty()) params.push_back(0);
  for (std::size_t k = 0; k < params.size(); ++k) {
    const int p = params[k];
    if (p == 0) {
      pen_ = PaneCell{};
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = pcFromAnsi(p - 30, false);
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = pcFromAnsi(p - 90, true);
    } else if (p == 39) {
      pen_.foreground.reset();
    } else if (p >= 40 && p <= 47) {
      pen_.background = pcFromAnsi(p - 40, false);
    } else if (p >= 100 && p <= 107) {
      pen_.background = pcFromAnsi(p - 100, true);
    } else if (p == 49) {
      pen_.background.reset();
    } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
      const int index = params[k + 2];
      std::optional<int> pc;
      // Index 9 is bright ANSI red: 9 & 7 = 1 gives 4, and bright adds 8, so 12. From 16 up `pc`
      // stays empty, which reads like the default colour.
      if (index < 16) pc = pcFromAnsi(index & 7, index >= 8);
      (p == 38 ? pen_.foreground : pen_.background) = pc;
      // Steps over the 5 and the index, which would otherwise be read as codes of their own: the 5
      // alone would turn blink on.
      k += 2;
    } else if ((p == 38 || p == 48) && k + 4 < params.size() && params[k + 1] == 2) {
      (p == 38 ? pen_.foreground : pen_.background) =
          nearestCga(params[k + 2], params[k + 3], params[k + 4]);
      k += 4;
    } else {
      unknown_.push_back(p);
    }
  }
  return end + 1;
}

Ran run(const std::vector<std::string>& argv, const std::filesystem::path& outputFile,
        const std::vector<std::string>& unsetNames) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in the order they were added, so standard output is already the file when
  // standard error becomes a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A server of our own, even when the tests themselves run inside tmux.
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!unset(*e, unsetNames)) env.push_back(*e);
  }
  env.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, and after an error there is no child to wait
  // for.
  if (error != 0) throw std::runtime_error("cannot run " + argv[0]);
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  Ran ran;
  // A signal is reported the way a shell does it: an end by signal 9 gives 128 + 9 = 137.
  ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::ifstream in(outputFile, std::ios::binary);
  ran.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return ran;
}

Session::Session(const std::vector<std::string>& program, SessionOptions options)
    : options_(std::move(options)) {
  // Made before tmux starts, because new-session names it as the pane's starting directory.
  std::filesystem::create_directory(workDirectory());
  std::vector<std::string> command{"start-server", ";"};
  if (!options_.terminalType.empty()) {
    // Set before new-session in the same command, since a pane takes its TERM when it is created.
    command.insert(command.end(),
                   {"set-option", "-g", "default-terminal", options_.terminalType, ";"});
  }
  // The second shell name becomes $0 of the script and the status path $1; after the shift "$@" is
  // the program with its arguments, so they need no quoting. `$?` is saved before anything else
  // can change it. `afterwards` is pasted in front of "exec", so it has to bring its own closing
  // separator.
  command.insert(command.end(), {"new-session", "-d", "-s", std::string(kSessionName), "-x",
                                 std::to_string(kColumns), "-y", std::to_string(options_.rows),
                                 "-c", workDirectory().string(), options_.shell, "-c",
                                 "status=\"$1\"; shift; \"$@\"; echo $? > \"$status\"; " +
                                     options_.afterwards + " exec sleep 600",
                                 options_.shell, statusPath().string()});
  command.insert(command.end(), program.begin(), program.end());
  const Ran started = tmux(command);
  if (started.status != 0) throw std::runtime_error("tmux new-session: " + started.output);
}

Session::~Session() {
  // Before its directory, with the socket in it, goes.
  tmux({"kill-server"});
}

void Session::key(const std::string& name) {
  send({"send-keys", "-t", std::string(kSessionName), name}, name);
}

void Session::literal(const std::string& text) {
  send({"send-keys", "-t", std::string(kSessionName), "-l", text}, text);
}

void Session::bytes(const std::vector<std::string>& hex) {
  std::vector<std::string> args{"send-keys", "-t", std::string(kSessionName), "-H"};
  args.insert(args.end(), hex.begin(), hex.end());
  send(args, "bytes");
}

void Session::resize(int rows) {
  const Ran resized = tmux({"resize-window", "-t", std::string(kSessionName), "-x",
                            std::to_string(kColumns), "-y", std::to_string(rows)});
  if (resized.status != 0) throw std::runtime_error("tmux resize-window: " + resized.output);
}

void Session::send(std::vector<std::string> args, const std::string& what) {
  const Ran sent = tmux(std::move(args));
  if (sent.status != 0) throw std::runtime_error("tmux send-keys " + what + ": " + sent.output);
}

Pane Session::capture() {
  // -e keeps the colour codes and -N the spaces at the ends of lines, whose background colours
  // would be lost otherwise.
  const Ran captured = tmux({"capture-pane", "-p", "-e", "-N", "-t", std::string(kSessionName)});
  if (captured.status != 0) throw std::runtime_error("tmux capture-pane: " + captured.output);
  return Pane(captured.output);
}

std::string Session::query(const std::string& format) {
  return tmux({"display-message", "-p", "-t", std::string(kSessionName), format}).output;
}

bool Session::waitFor(const std::function<bool(const Pane&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + options_.wait;
  // The pane is looked at before the clock, so `done` is tried at least once even with a wait of
  // zero. A capture that fails throws instead of counting as not done.
  while (!done(capture())) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(options_.pollInterval);
  }
  return true;
}

std::optional<int> Session::waitExit() {
  return waitExitWithin(options_.wait);
}

std::optional<int> Session::waitExitWithin(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::ifstream in(statusPath());
    std::string line;
    // The shell creates the file before echo fills it, so a poll can find it empty or cut short.
    // getline reaches the end of the file only when the line end is missing, so "1" without it is
    // not taken yet.
    if (in && std::getline(in, line) && !in.eof()) return std::stoi(line);
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(options_.pollInterval);
  }
}

Ran Session::tmux(std::vector<std::string> args) {
  args.insert(args.begin(), {"tmux", "-S", (directory() / "sock").string(), "-f", "/dev/null"});
  // Each call writes to a file of its own, as the server may still hold the one from the call that
  // started it. /dev/null as the configuration keeps the user's tmux settings out.
  return run(args, directory() / ("tmux-output-" + std::to_string(++calls_)), options_.unset);
}

}  // namespace testing_support::tmux
