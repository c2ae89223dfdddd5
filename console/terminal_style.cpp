#include "console/terminal_style.hpp"

#include <array>

namespace console {
namespace {

// The values of COLORTERM by which terminals tell that they take 24-bit
// colours.
constexpr std::array<std::string_view, 2> kDirectColourTerms{"truecolor", "24bit"};

}  // namespace

Palette choosePalette(std::optional<Palette> forced, std::optional<std::string_view> colorTerm) {
  if (forced) return *forced;
  if (!colorTerm) return Palette::Ansi;
  for (std::string_view direct : kDirectColourTerms) {
    if (*colorTerm == direct) return Palette::Cga;
  }
  return Palette::Ansi;
}

}  // namespace console
