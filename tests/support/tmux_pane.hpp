// The built program in a tmux pane of a tmux server of the test's own: the
// pane as `capture-pane -e` prints it, read back into cells with their PC
// colours, and the server that runs the program and sends it keys. The
// POSIX program's tmux tests and appgen.exe's under wine use it alike.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temporary_directory.hpp"

namespace testing_support::tmux {

struct PaneCell {
  char32_t glyph = U' ';
  // The PC colour numbers; nothing for the terminal's default colour.
  std::optional<int> foreground;
  std::optional<int> background;
  bool blink = false;
};

// The pane as capture-pane -e prints it: glyphs in UTF-8 and SGR codes
// wherever the colours change, carried on from one line to the next. The
// 16 colours (30-37, 90-97, 40-47, 100-107, and 38;5 / 48;5 up to 15) are
// read as the PC colours they stand for, direct colours (38;2, 48;2) as the
// CGA colour they are nearest to.
class Pane {
 public:
  explicit Pane(std::string_view captured);

  int rows() const { return static_cast<int>(rows_.size()); }

  // Rows and columns count from 1; cells past the end of a line are blank.
  PaneCell at(int row, int column) const;
  std::string text(int row, int column, int length) const;  // UTF-8
  std::string row(int row) const;
  bool blank(int row) const;
  bool contains(std::string_view wanted) const;
  // Every row as text, one a line: what a failing test shows of the pane.
  std::string lines() const;

  // SGR parameters the reading does not know, in the order met (bold,
  // underline and the like): a test that expects none says so.
  const std::vector<int>& unknownParameters() const { return unknown_; }

 private:
  std::size_t readEscape(std::string_view s, std::size_t at);

  std::vector<std::vector<PaneCell>> rows_;
  PaneCell pen_;
  std::vector<int> unknown_;
};

struct Ran {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs a program (found in PATH) to its end, standard input /dev/null. Its
// output goes through a file, not a pipe: a tmux client that starts the
// server leaves the server holding its output open, and a pipe would never
// reach its end. TMUX and `unset` are left out of its environment.
Ran run(const std::vector<std::string>& argv, const std::filesystem::path& outputFile,
        const std::vector<std::string>& unset = {});

struct SessionOptions {
  // The shell the pane runs the program through, which records the exit
  // status and keeps the pane open afterwards (bash goes on after a child
  // ended by Ctrl+C as a signal, where dash would not).
  std::string shell = "sh";
  // Shell commands run in the pane once the program has ended.
  std::string afterwards;
  // The pane's TERM; empty: tmux's own default.
  std::string terminalType;
  // Variables left out of the environment tmux and the program get.
  std::vector<std::string> unset;
  // The window's rows (80 columns always).
  int rows = 25;
  std::chrono::milliseconds wait{10000};
  std::chrono::milliseconds pollInterval{20};
};

// A tmux server of the test's own on a private socket in a directory of its
// own, with one detached session of 80 columns running `program` in work/.
class Session {
 public:
  Session(const std::vector<std::string>& program, SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The directory the program runs in, and the test's own beside it.
  std::filesystem::path workDirectory() const { return directory() / "work"; }
  const std::filesystem::path& directory() const { return directory_.path(); }

  // Key names as send-keys knows them: "Down", "Home", "Escape", "C-c".
  void key(const std::string& name);
  // Text typed as it is.
  void literal(const std::string& text);
  // Raw bytes, as hexadecimal pairs.
  void bytes(const std::vector<std::string>& hex);
  // The window, and the pane with it, made `rows` high.
  void resize(int rows);

  Pane capture();
  // What display-message -p says of `format` for the session.
  std::string query(const std::string& format);
  // Polls the pane until `done` holds; false when the wait ran out.
  bool waitFor(const std::function<bool(const Pane&)>& done);
  // The program's exit status once it has ended; nothing when the wait ran
  // out first.
  std::optional<int> waitExit();
  std::optional<int> waitExitWithin(std::chrono::milliseconds wait);

 private:
  Ran tmux(std::vector<std::string> args);
  void send(std::vector<std::string> args, const std::string& what);
  std::filesystem::path statusPath() const { return directory() / "status"; }

  SessionOptions options_;
  TemporaryDirectory directory_{"appgen-tmux-"};
  int calls_ = 0;
};

}  // namespace testing_support::tmux
