#include "hosts/web/keys.hpp"

#include <optional>

#include "console/cp437.hpp"

namespace hosts::web {

namespace {

constexpr std::int32_t kLastCodePoint = 0x10FFFF;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;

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
  const std::optional<std::uint8_t> code = console::cp437::codeOf(static_cast<char32_t>(reported));
  if (!code || *code < kFirstPrintable || *code == kDelete) return console::Key::unmappable();
  return console::Key::character(*code);
}

}  // namespace hosts::web
