#include "console/terminal_style.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

using console::Palette;

TEST(TerminalStyle, DirectColourTerminalsGetTheCgaColoursUnlessAPaletteIsForced) {
  struct Case {
    std::optional<Palette> forced;
    std::optional<std::string_view> colorTerm;
    Palette palette;
  };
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

}  // namespace
