// The program's catalogue: what the candidate may choose, the form each
// choice leads to, and the closing texts. The full-screen menu and plain
// mode both show them, each in its own way.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "forms/form.hpp"

namespace catalogue {

enum class MenuChoice { Artist, Courier, DistroSite, Coder, Quit };

// The menu's items in their order, each label as the full screen prints it
// between its blanks.
struct MenuItem {
  std::string_view label;
  MenuChoice choice;
};
inline constexpr std::size_t kMenuLabelWidth = 31;
inline constexpr std::array<MenuItem, 5> kMenuItems{{
    {"     Apply to be an Artist     ", MenuChoice::Artist},
    {"     Apply to be a Courier     ", MenuChoice::Courier},
    {"     Apply for Distro Site     ", MenuChoice::DistroSite},
    {"     Apply to be a Coder       ", MenuChoice::Coder},
    {"            Quit               ", MenuChoice::Quit},
}};
static_assert(std::all_of(kMenuItems.begin(), kMenuItems.end(), [](const MenuItem& item) {
  return item.label.size() == kMenuLabelWidth;
}));

// An item's label without the blanks around it.
std::string_view itemLabel(MenuChoice choice);

// The form a menu choice leads to; Quit leads to none.
std::optional<forms::FormKind> formOf(MenuChoice choice);

// The closing texts in the order they are shown.
inline constexpr std::array<std::string_view, 4> kClosingTexts{
    "Please upload your Application to The Quiet Harbour",
    "                 (818) 555-0143",
    "  Sysop - Vorpex           Tanglor - ZEPHRiON Prez ",
    "Programmed By: Crimson Outcast",
};

}  // namespace catalogue
