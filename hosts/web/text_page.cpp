#include "hosts/web/text_page.hpp"

#include <array>
#include <cstddef>

#include "hosts/web/page.hpp"

namespace hosts::web {

namespace {

// Longer than any line plain mode keeps, in any character's UTF-8.
constexpr int kLineCapacity = 4096;

}  // namespace

plain::InputLine TextPage::readLine() {
  std::array<char, kLineCapacity> buffer{};
  const int length = appgen_page_wait_line(buffer.data(), kLineCapacity);
  const bool cut = length > kLineCapacity;
  const std::size_t kept = static_cast<std::size_t>(cut ? kLineCapacity : length);
  return {plain::InputStatus::Line, std::string(buffer.data(), kept), cut};
}

bool TextPage::write(std::string_view bytes) {
  appgen_page_write_text(bytes.data(), bytes.size(), 0);
  return true;  // the page's text cannot fail to be added
}

void TextPage::writeError(std::string_view bytes) {
  appgen_page_write_text(bytes.data(), bytes.size(), 1);
}

}  // namespace hosts::web
