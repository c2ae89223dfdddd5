#include "catalogue/catalogue.hpp"

namespace catalogue {

std::string_view itemLabel(MenuChoice choice) {
  const auto item = std::find_if(kMenuItems.begin(), kMenuItems.end(),
                                 [choice](const MenuItem& i) { return i.choice == choice; });
  std::string_view label = item->label;
  label.remove_prefix(label.find_first_not_of(' '));
  label.remove_suffix(label.size() - 1 - label.find_last_not_of(' '));
  return label;
}

std::optional<forms::FormKind> formOf(MenuChoice choice) {
  switch (choice) {
    case MenuChoice::Artist:
      return forms::FormKind::Artist;
    case MenuChoice::Courier:
      return forms::FormKind::Courier;
    case MenuChoice::DistroSite:
      return forms::FormKind::DistroSite;
    case MenuChoice::Coder:
      return forms::FormKind::Coder;
    case MenuChoice::Quit:
      break;
  }
  return std::nullopt;
}

}  // namespace catalogue
