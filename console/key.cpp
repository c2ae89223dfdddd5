#include "console/key.hpp"

#include <optional>

#include "console/cp437.hpp"

namespace console {
namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;

bool isControlCode(std::uint8_t code) {
  return code < kFirstPrintable || code == kDelete;
}

}  // namespace

Key typedKey(char32_t c) {
  const std::optional<std::uint8_t> code = cp437::codeOf(c);
  return code && !isControlCode(*code) ? Key::character(*code) : Key::unmappable();
}

std::string keyString(const Key& key) {
  switch (key.kind) {
    case Key::Kind::Char:
      return std::string(1, static_cast<char>(key.code));
    case Key::Kind::Extended:
      return std::string{'\0', static_cast<char>(key.code)};
    case Key::Kind::Unmappable:
    case Key::Kind::Mouse:
      break;
  }
  return {};
}

}  // namespace console
