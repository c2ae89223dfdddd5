// A form on a board: the caller's handle and real name standing typed in
// their lines, and a form the spool turns away before its first question.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "forms/application_store.hpp"
#include "forms/form.hpp"
#include "menu/menu.hpp"
#include "support/scripted_host.hpp"

namespace {

using console::Key;
using testing_support::Idle;
using testing_support::ScriptedHost;

// Keeps what it is given instead of writing it; may turn every form away.
class KeptStore final : public forms::ApplicationStore {
 public:
  std::optional<std::string> refusal(forms::FormKind) override {
    ++asked;
    return refusing;
  }
  forms::SavedFile save(forms::FormKind, const forms::FormTables& tables) override {
    saved.push_back(tables);
    return {std::nullopt, "KEPT"};
  }
  std::optional<std::string> refusing;
  int asked = 0;
  std::vector<forms::FormTables> saved;
};

std::string rowText(const console::Screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= console::kColumns; ++col)
    text += static_cast<char>(screen.at(row, col).ch);
  return text;
}

// The Coder form: ten questions, one extra, five summary lines.
constexpr int kCoderLines = 16;

struct PrefillCase {
  const char* name;
  std::vector<Key> handleKeys;  // typed into the handle's line before Enter
  const char* handle;
};

TEST(Prefill, StandsTypedReadyToEditOrClear) {
  const forms::Prefill prefill{"Vorpex", "Real Person"};
  const PrefillCase cases[] = {
      {"taken as it stands", {}, "Vorpex"},
      {"edited with Backspace", {Key::backspace(), Key::backspace(), Key::character('X')}, "VorpX"},
      {"cleared with Escape and typed anew", {Key::escape(), Key::character('z')}, "z"},
  };
  for (const PrefillCase& c : cases) {
    ScriptedHost host;
    host.add({Idle{1}});
    for (const Key& key : c.handleKeys) host.key(key);
    host.key(Key::enter());
    for (int line = 1; line < kCoderLines; ++line) host.key(Key::enter());
    host.throwWhenExhausted = true;
    host.idleAllowance = 0;
    console::Console con(host);
    forms::FormTables tables;
    int titleColumn = menu::kFirstTitleColumn;
    KeptStore store;
    forms::runForm(con, forms::FormKind::Coder, tables, titleColumn, store, prefill);
    ASSERT_EQ(store.saved.size(), 1u) << c.name;
    EXPECT_EQ(store.saved[0].answers[0], c.handle) << c.name;
    EXPECT_EQ(store.saved[0].answers[1], "Real Person") << c.name;
    EXPECT_EQ(store.saved[0].answers[2], "") << c.name << ": only handle and name are typed";
  }
}

TEST(Prefill, IsSeenOnTheQuestionScreen) {
  ScriptedHost host;
  host.add({Idle{2}});
  host.throwWhenExhausted = true;
  host.idleAllowance = 0;
  console::Console con(host);
  forms::FormTables tables;
  int titleColumn = menu::kFirstTitleColumn;
  KeptStore store;
  EXPECT_THROW(forms::runForm(con, forms::FormKind::Artist, tables, titleColumn, store,
                              {"Vorpex", "Real Person"}),
               testing_support::ScriptExhausted);
  EXPECT_NE(rowText(host.lastPresented(), 12).find("Handle:  Vorpex"), std::string::npos)
      << rowText(host.lastPresented(), 12);
  EXPECT_EQ(host.lastPresented().cursor.col, 10 + 8 + 1 + 6);
}

// Remembers whether a screen showed a line on row 12.
class WatchingHost final : public ScriptedHost {
 public:
  void present(const console::Screen& screen) override {
    ScriptedHost::present(screen);
    if (rowText(screen, 12).starts_with(watched)) ++shown;
  }
  std::string watched;
  int shown = 0;
};

TEST(Refusal, ComesBeforeTheFirstQuestionAndTheMenuReturns) {
  WatchingHost host;
  // Enter on Artist, the refusal shown until a key, then Escape at the menu.
  host.add({Idle{1}, Key::enter(), Idle{3}, Key::character('x'), Idle{1}, Key::escape()});
  host.throwWhenExhausted = true;
  host.idleAllowance = 0;
  console::Console con(host);
  KeptStore store;
  store.refusing = "This board takes no more applications for now: its spool is full.";
  host.watched = *store.refusing;
  EXPECT_EQ(menu::runProgram(con, store), console::kExitNormal);
  EXPECT_GT(host.shown, 0) << "the refusal was never shown";
  EXPECT_EQ(store.asked, 1);
  EXPECT_TRUE(store.saved.empty());
  EXPECT_TRUE(host.scriptDone());
}

}  // namespace
