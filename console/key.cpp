#include "console/key.hpp"

namespace console {

std::string keyString(const Key& key) {
  switch (key.kind) {
    case Key::Kind::Char:
      return std::string(1, static_cast<char>(key.code));
    case Key::Kind::Extended:
      return std::string{'\0', static_cast<char>(key.code)};
    case Key::Kind::Unmappable:
      break;
  }
  return {};
}

}  // namespace console
