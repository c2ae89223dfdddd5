// What the program tells a screen reader through the host: the item the
// highlight stands on, each question as it is asked, a refused key, a
// report and the closing texts; never a step of the title's sweep.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/key.hpp"
#include "forms/form_definitions.hpp"
#include "menu/menu.hpp"
#include "support/fixture_answers.hpp"
#include "support/scripted_host.hpp"
#include "support/unused_file_system.hpp"

namespace {

using console::Key;
using testing_support::ScriptedHost;

const std::vector<std::string> kClosing{
    "Please upload your Application to The Quiet Harbour",
    "(818) 555-0143",
    "Sysop - Vorpex           Tanglor - ZEPHRiON Prez",
    "Programmed By: Crimson Outcast",
};
constexpr const char* kHitAnyKey = "Hit any key to return to system";

std::vector<std::string> announcedBy(ScriptedHost& host) {
  console::Console con(host);
  testing_support::UnusedFileSystem files;
  menu::runProgram(con, files);
  return host.announced();
}

struct MenuCase {
  const char* name;
  std::vector<Key> keys;  // after the spare key the menu drops
  std::vector<std::string> heard;
};

TEST(Announce, TheMenuTellsTheItemTheHighlightMovesTo) {
  const std::vector<MenuCase> cases{
      {"nothing pressed, only the sweep", {}, {"Apply to be an Artist"}},
      {"down twice",
       {Key::down(), Key::down()},
       {"Apply to be an Artist", "Apply to be a Courier", "Apply for Distro Site"}},
      {"up wraps to Quit", {Key::up()}, {"Apply to be an Artist", "Quit"}},
      {"home and end stand on Quit", {Key::home(), Key::end()}, {"Apply to be an Artist", "Quit"}},
      {"a key that moves nothing", {Key::character('x')}, {"Apply to be an Artist"}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    host.idle(1);  // the spare read the menu drops
    for (const Key& key : c.keys) {
      host.key(key);
      host.idle(30);  // sweep steps between the keys
    }
    host.idle(200);
    host.key(Key::escape());
    std::vector<std::string> heard = c.heard;
    heard.insert(heard.end(), kClosing.begin(), kClosing.end());
    EXPECT_EQ(announcedBy(host), heard);
  }
}

TEST(Announce, EachQuestionIsToldAsItIsAsked) {
  // The Coder form: its ten questions, its extra ones, then the summary's
  // introduction and wording; the file cannot be written here, so its
  // report follows.
  const testing_support::FixtureForm& coder = testing_support::fixtureForms()[3];
  ScriptedHost host;
  host.idle(1);
  for (int i = 1; i < coder.menuNumber; ++i) host.key(Key::down());
  host.key(Key::enter());
  for (const std::string& line : coder.lines) host.typed(line + "\r");
  host.key(Key::enter());
  const std::vector<std::string> heard = announcedBy(host);

  const forms::FormDefinition& form = forms::formDefinition(forms::FormKind::Coder);
  std::vector<std::string> questions;
  for (auto q : form.questions) questions.emplace_back(q);
  for (int k = 0; k < form.extraCount; ++k) questions.emplace_back(form.extraQuestions[k]);
  ASSERT_EQ(heard.size(), 4 + questions.size() + 4);
  const std::vector<std::string> asked(heard.begin() + 4, heard.begin() + 4 + questions.size());
  EXPECT_EQ(asked, questions);
  const auto after = heard.begin() + 4 + static_cast<std::ptrdiff_t>(questions.size());
  EXPECT_EQ(after[0], forms::kSummaryIntroduction);
  EXPECT_EQ(after[1], form.summaryWording);
  EXPECT_TRUE(std::regex_match(after[2],
                               std::regex(".+ in module \\S+ at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << "the report alone, without its line ends: " << after[2];
  EXPECT_EQ(after[3], kHitAnyKey);
}

struct RefusalCase {
  const char* name;
  std::string typedFirst;
  Key refused;
  std::string heard;
};

TEST(Announce, ARefusedKeyIsToldAndTheBreakReportToo) {
  const std::vector<RefusalCase> cases{
      {"a character the PC lacks", "ab", Key::unmappable(),
       std::string(console::kRefusedCharacter)},
      {"a character past the line's end", std::string(console::kLineInputLimit, 'a'),
       Key::character('b'), std::string(console::kRefusedLineFull)},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    host.idle(1);
    host.key(Key::enter());
    host.typed(c.typedFirst);
    host.key(c.refused);
    host.key(Key::ctrlC());
    host.idle(5);
    host.key(Key::enter());
    EXPECT_EQ(announcedBy(host), (std::vector<std::string>{"Apply to be an Artist", "Handle: ",
                                                           c.heard, "*Break*", kHitAnyKey}));
  }
}

}  // namespace
