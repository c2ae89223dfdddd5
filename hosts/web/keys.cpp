#include "hosts/web/keys.hpp"

#include <optional>

namespace hosts::web {

namespace {

constexpr std::int32_t kLastCodePoint = 0x10FFFF;

std::optional<console::Key> named(std::int32_t number) {
  switch (static_cast<NamedKey>(number)) {
    case NamedKey::Up:
      return console::Key::up();
    case NamedKey::Down:
      return console::Key::down();
    case NamedKey::Home:
      return console::Key::home();
    case NamedKey::End:
      return console::Key::end();
    case NamedKey::Enter:
      return console::Key::enter();
    case NamedKey::Escape:
      return console::Key::escape();
    case NamedKey::Backspace:
      return console::Key::backspace();
    case NamedKey::CtrlC:
      return console::Key::ctrlC();
  }
  return std::nullopt;
}

}  // namespace

console::Key keyOf(std::int32_t reported) {
  if (reported >= kNamedKeyBase) {
    return named(reported - kNamedKeyBase).value_or(console::Key::unmappable());
  }
  if (reported < 0 || reported > kLastCodePoint) return console::Key::unmappable();
  return console::typedKey(static_cast<char32_t>(reported));
}

}  // namespace hosts::web
