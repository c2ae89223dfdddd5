// The page's keys as the console sees them.
#include "hosts/web/keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "console/key.hpp"

namespace {

using console::Key;
using hosts::web::keyOf;
using hosts::web::kNamedKeyBase;
using hosts::web::NamedKey;

std::int32_t named(NamedKey key) {
  return kNamedKeyBase + static_cast<std::int32_t>(key);
}

TEST(WebKeys, ReportedNumbersBecomeTheConsolesKeys) {
  struct Case {
    const char* name;
    std::int32_t reported;
    Key expected;
  };
  const Case cases[] = {
      {"a letter", 'A', Key::character('A')},
      {"a space", ' ', Key::character(' ')},
      {"e acute, composed or from a dead key", 0x00E9, Key::character(0x82)},
      {"the epsilon of the title", 0x03B5, Key::character(0xEE)},
      {"a no-break space is the last code", 0x00A0, Key::character(0xFF)},
      {"the euro sign has no CP437 code", 0x20AC, Key::unmappable()},
      {"a character beyond the BMP", 0x1F600, Key::unmappable()},
      {"the heart is not Ctrl+C", 0x2665, Key::unmappable()},
      {"the smiley is a glyph of a control code", 0x263A, Key::unmappable()},
      {"the house is the glyph of DEL", 0x2302, Key::unmappable()},
      {"a control character typed as text", 0x0003, Key::unmappable()},
      {"Up", named(NamedKey::Up), Key::up()},
      {"Down", named(NamedKey::Down), Key::down()},
      {"Home", named(NamedKey::Home), Key::home()},
      {"End", named(NamedKey::End), Key::end()},
      {"Enter", named(NamedKey::Enter), Key::enter()},
      {"Escape", named(NamedKey::Escape), Key::escape()},
      {"Backspace", named(NamedKey::Backspace), Key::backspace()},
      {"Ctrl+C", named(NamedKey::CtrlC), Key::ctrlC()},
      {"a named key the host does not know", kNamedKeyBase + 99, Key::unmappable()},
      {"a negative number", -7, Key::unmappable()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyOf(c.reported), c.expected) << c.name;
  }
}

TEST(WebKeys, TheTableThePageReadsNamesEachKeyAsTheBrowserDoes) {
  // name=number lines, as the page parses them.
  std::map<std::string, std::int32_t> numbers;
  std::istringstream lines{std::string(hosts::web::namedKeyNames())};
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    numbers[line.substr(0, equals)] = std::stoi(line.substr(equals + 1));
  }
  struct Case {
    const char* domName;
    Key expected;
  };
  const Case cases[] = {
      {"ArrowUp", Key::up()},          {"ArrowDown", Key::down()},
      {"Home", Key::home()},           {"End", Key::end()},
      {"Enter", Key::enter()},         {"Escape", Key::escape()},
      {"Backspace", Key::backspace()}, {"Ctrl+C", Key::ctrlC()},
  };
  EXPECT_EQ(numbers.size(), std::size(cases));
  for (const Case& c : cases) {
    ASSERT_TRUE(numbers.count(c.domName)) << c.domName;
    EXPECT_EQ(keyOf(numbers[c.domName]), c.expected) << c.domName;
  }
}

}  // namespace
