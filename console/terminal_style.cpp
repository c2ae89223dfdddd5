#include "console/terminal_style.hpp"

#include <array>

#include "console/colour.hpp"

namespace console {
namespace {

// The values of COLORTERM by which terminals tell that they take 24-bit
// colours.
constexpr std::array<std::string_view, 2> kDirectColourTerms{"truecolor", "24bit"};

// Fewer colours than the eight of ANSI are no colours to draw in.
constexpr int kFewestColours = 8;
constexpr std::string_view kDumbTerminal = "dumb";

}  // namespace

Palette choosePalette(std::optional<Palette> forced, std::optional<std::string_view> colorTerm,
                      std::optional<std::string_view> noColor, std::optional<int> colours) {
  if (forced) return *forced;
  if ((noColor && !noColor->empty()) || (colours && *colours < kFewestColours)) {
    return Palette::Mono;
  }
  return choosePalette(std::nullopt, colorTerm);
}

bool drawsFullScreen(std::optional<std::string_view> term) {
  return term && !term->empty() && *term != kDumbTerminal;
}

MonoLook monoLookOf(std::uint8_t attr) {
  const int fg = foregroundOf(attr);
  const int bg = backgroundOf(attr);
  MonoLook look;
  if (fg == bg) {
    // Text in its own background shows nothing but the background.
    look.reverse = bg != colour::kBlack;
    look.blank = true;
    return look;
  }
  look.blink = blinksIn(attr);
  const bool bright = fg >= kBrightBit + 1;  // light blue to white
  if (bg != colour::kBlack) {
    // Any background stands reversed, the bright text on it in bold: the
    // highlight (white on blue) stands out from the menu's rows.
    look.reverse = true;
    look.intensity = bright ? MonoLook::Intensity::Bold : MonoLook::Intensity::Normal;
    return look;
  }
  look.intensity = bright                    ? MonoLook::Intensity::Bold
                   : fg == colour::kDarkGray ? MonoLook::Intensity::Dim
                                             : MonoLook::Intensity::Normal;
  return look;
}

Palette choosePalette(std::optional<Palette> forced, std::optional<std::string_view> colorTerm) {
  if (forced) return *forced;
  if (!colorTerm) return Palette::Ansi;
  for (std::string_view direct : kDirectColourTerms) {
    if (*colorTerm == direct) return Palette::Cga;
  }
  return Palette::Ansi;
}

}  // namespace console
