/*
 * Checks how a palette is chosen from a forced choice and a colour-terminal string, and whether
 * the terminal named by TERM is reported to erase in the background colour. The palette cases pass
 * their values as arguments and leave the environment alone. The erase cases go through the
 * process's environment, so each sets TERM through a guard that puts the old state back before the
 * next case.
 */
#include "console/terminal_style.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/posix/terminal_style.hpp"

namespace {

using console::Palette;

TEST(TerminalStyle, DirectColourTerminalsGetTheCgaColoursUnlessAPaletteIsForced) {
  struct Case {
    std::optional<Palette> forced;
    std::optional<std::string_view> colorTerm;
    Palette palette;
  };
  // Unforced, the exact spellings "truecolor" and "24bit" give Cga, while "truecolour" and "" give
  // Ansi; a forced Ansi wins over "truecolor".
  const std::vector<Case> cases = {
      {std::nullopt, "truecolor", Palette::Cga},    {std::nullopt, "24bit", Palette::Cga},
      {std::nullopt, std::nullopt, Palette::Ansi},  {std::nullopt, "", Palette::Ansi},
      {std::nullopt, "256color", Palette::Ansi},    {std::nullopt, "truecolour", Palette::Ansi},
      {std::nullopt, "yes", Palette::Ansi},         {Palette::Ansi, "truecolor", Palette::Ansi},
      {Palette::Ansi, std::nullopt, Palette::Ansi}, {Palette::Cga, std::nullopt, Palette::Cga},
      {Palette::Cga, "256color", Palette::Cga},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colorTerm ? std::string(*c.colorTerm) : "unset");
    SCOPED_TRACE(!c.forced ? "not forced" : *c.forced == Palette::Cga ? "cga" : "ansi");
    EXPECT_EQ(console::choosePalette(c.forced, c.colorTerm), c.palette);
  }
}

// $TERM for the life of one case, and what it was afterwards.
class TermSetTo {
 public:
  explicit TermSetTo(std::optional<std::string> term) {
    // Copied at once, since the setenv or unsetenv below may invalidate the pointer from getenv.
    if (const char* before = getenv("TERM")) before_ = before;
    if (term) {
      setenv("TERM", term->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  ~TermSetTo() {
    if (before_) {
      setenv("TERM", before_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  TermSetTo(const TermSetTo&) = delete;
  TermSetTo& operator=(const TermSetTo&) = delete;

 private:
  // Holds nothing when TERM was unset, which the destructor keeps apart from an empty value.
  std::optional<std::string> before_;
};

// The entries are those of the system's terminfo database (ncurses-base).
TEST(TerminalStyle, BceComesFromTheTerminfoEntryOfTerm) {
  struct Case {
    std::optional<std::string> term;
    bool bce;
  };
  const std::vector<Case> cases = {
      {"xterm-256color", true},         {"linux", true}, {"screen", false},     {"dumb", false},
      {"no-such-terminal-here", false}, {"", false},     {std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? "TERM=" + *c.term : "TERM unset");
    // Named so that it lives through the check; a temporary would restore TERM before it.
    const TermSetTo term(c.term);
    EXPECT_EQ(hosts::posix::backgroundColourErase(STDOUT_FILENO), c.bce);
  }
}

}  // namespace
