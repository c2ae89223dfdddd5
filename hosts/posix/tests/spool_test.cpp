// The spool: names that never replace an application, the log and its
// escaping, the bounds that turn a form away, and candidates saving at the
// same moment.
#include "forms/spool.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "forms/application_file.hpp"
#include "forms/form_definitions.hpp"
#include "hosts/posix/file_system.hpp"
#include "hosts/posix/spool_system.hpp"
#include "support/scratch_directory.hpp"
#include "support/spool_forms.hpp"

namespace {

using forms::FileError;
using forms::FormKind;
using testing_support::lines;
using testing_support::readFile;
using testing_support::ScratchDirectory;
using testing_support::tablesWithHandle;
using testing_support::writeFile;

struct NameCase {
  const char* handle;
  int number;
  const char* name;
};

// The name takes at most two characters of the handle, in upper case, with an underscore for what
// may not stand in a name. Number 0 adds no digits and 1 to 99 add two. Longer numbers eat into
// the letters before them: 100 gives AB-ZP100 and 1000 gives AB-Z1000, both still eight
// characters.
TEST(SpoolFileName, KeepsTheShapeOfEightDotThree) {
  const NameCase cases[] = {
      {"ab Artist", 0, "AB-ZPH.APP"}, {"ab Artist", 1, "AB-ZPH01.APP"},
      {"ab", 99, "AB-ZPH99.APP"},     {"ab", 100, "AB-ZP100.APP"},
      {"ab", 999, "AB-ZP999.APP"},    {"ab", 1000, "AB-Z1000.APP"},
      {"ab", 9999, "AB-Z9999.APP"},   {"x", 0, "X-ZPH.APP"},
      {"x", 7, "X-ZPH07.APP"},        {"", 0, "-ZPH.APP"},
      {"", 12, "-ZPH12.APP"},         {"*:", 0, "__-ZPH.APP"},
      {"a.b", 3, "A_-ZPH03.APP"},     {"\x01Z", 0, "_Z-ZPH.APP"},
      {"\x82x", 0, "\x82X-ZPH.APP"},  // accepted by the rule, kept
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(forms::spoolFileName(c.handle, c.number), c.name)
        << "handle \"" << c.handle << "\" number " << c.number;
    const std::string base = forms::spoolFileName(c.handle, c.number);
    // The position of the first dot is the length of the base. A name with no dot fails too, since
    // `find` then gives the largest value.
    EXPECT_LE(base.find('.'), 8u) << base;
  }
}

// A field is always quoted here. Control bytes become \x and two hex digits, and a quote or
// backslash gets a backslash before it, so typed text can neither end its field nor start a new
// log line. In the escape sequence case only the control bytes change; the "[2J" after them stays.
TEST(SpoolLog, EscapesWhatCouldBreakALine) {
  struct FieldCase {
    const char* text;
    const char* field;
  };
  const FieldCase cases[] = {
      {"Carl", "\"Carl\""},
      {"", "\"\""},
      {"a\nb", "\"a\\x0Ab\""},
      {"\r\x1b[2J", "\"\\x0D\\x1B[2J\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"del\x7f", "\"del\\x7F\""},
      {"caf\x82", "\"caf\xC3\xA9\""},  // CP437 e acute, in UTF-8
  };
  for (const FieldCase& c : cases) EXPECT_EQ(forms::logField(c.text), c.field) << c.text;

  // The line break in the user's name must come out as \x0A, which leaves the one at the end as
  // the only real one. With false as the last argument the name is logged under file=.
  const std::string line = forms::spoolLogLine("2026-12-25 17:00:00 +0000", {"3", "Bad\nUser"},
                                               FormKind::Courier, "CO-ZPH01.APP", false);
  EXPECT_EQ(line,
            "2026-12-25 17:00:00 +0000 node=\"3\" user=\"Bad\\x0AUser\" kind=Courier "
            "file=\"CO-ZPH01.APP\"\n");
}

// The limits are files, bytes and the floor of free space. Files and bytes refuse when the limit
// is reached, free space only when it is below the floor: 9 files, 999 bytes and exactly 500 free
// still pass, while 10 files, 1000 bytes or 499 free do not.
TEST(SpoolRefusal, ComesAtEachBound) {
  const forms::SpoolLimits limits{10, 1000, 500};
  struct BoundCase {
    const char* name;
    forms::SpoolUsage usage;
    bool refused;
  };
  // Each refused row breaks one bound and keeps well within the other two, so the refusal can come
  // from that bound alone.
  const BoundCase cases[] = {
      {"room left", {9, 999, 500}, false},
      {"as many files as allowed", {10, 0, 1'000'000}, true},
      {"as many bytes as allowed", {0, 1000, 1'000'000}, true},
      {"free space below the floor", {0, 0, 499}, true},
  };
  for (const BoundCase& c : cases) {
    EXPECT_EQ(forms::spoolRefusal(c.usage, limits).has_value(), c.refused) << c.name;
  }
}

// Saves through the real calls of the host into a scratch spool.
class SpoolDirectory : public ::testing::Test {
 protected:
  // Each call makes a new store over the same directory, so what a later store knows of earlier
  // saves comes from the files. The node and user given here are the ones the log lines must show.
  forms::SpoolStore store(forms::SpoolLimits limits = {}) {
    return forms::SpoolStore(hosts::posix::fileSystem(), hosts::posix::spoolSystem(), limits,
                             {"2", "board user"});
  }
  // Sorted, so a comparison does not hang on the order in which the directory is listed. Capitals
  // sort before small letters, which puts appgen.log last.
  std::vector<std::string> names() const {
    std::vector<std::string> found = directory.names();
    std::sort(found.begin(), found.end());
    return found;
  }
  // googletest builds a new fixture for each test, so no test sees the files of another.
  ScratchDirectory directory;
};

TEST_F(SpoolDirectory, NeverReplacesAndLogsEachSave) {
  writeFile("AB-ZPH.APP", "the first candidate's application\r\n");
  auto spool = store();
  // The handle begins with the same two letters as the file already there, so number 0 is taken
  // and the saves must move on to 01 and 02.
  const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab second");
  const forms::SavedFile second = spool.save(FormKind::Artist, tables);
  ASSERT_FALSE(second.failure) << second.failure->message;
  EXPECT_EQ(second.name, "AB-ZPH01.APP");
  const forms::SavedFile third = spool.save(FormKind::Artist, tables);
  EXPECT_EQ(third.name, "AB-ZPH02.APP");

  EXPECT_EQ(readFile("AB-ZPH.APP"), "the first candidate's application\r\n");
  const std::string content = forms::applicationFileContent(FormKind::Artist, tables);
  EXPECT_EQ(readFile("AB-ZPH01.APP"), content);
  EXPECT_EQ(readFile("AB-ZPH02.APP"), content);
  // The whole listing is compared, so anything a save leaves beside the applications and the log
  // fails here.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"AB-ZPH.APP", "AB-ZPH01.APP", "AB-ZPH02.APP", "appgen.log"}))
      << "a temporary file was left";
  const std::vector<std::string> logged = lines(readFile("appgen.log"));
  // Stops the test when the count is wrong, as the lines are indexed next.
  ASSERT_EQ(logged.size(), 2u);
  // Only the end of the line is compared, because it begins with the time of the save.
  EXPECT_TRUE(
      logged[0].ends_with(" node=\"2\" user=\"board user\" kind=Artist file=\"AB-ZPH01.APP\""))
      << logged[0];
  EXPECT_TRUE(logged[1].ends_with("file=\"AB-ZPH02.APP\"")) << logged[1];
}

// Both characters of the handle turn into underscores, so neither the dot nor the slash reaches
// the path. The content still holds the handle as it was typed.
TEST_F(SpoolDirectory, SavesAHandleTheNameRuleRefuses) {
  auto spool = store();
  const forms::SavedFile saved =
      spool.save(FormKind::Coder, tablesWithHandle(FormKind::Coder, "./"));
  ASSERT_FALSE(saved.failure) << saved.failure->message;
  EXPECT_EQ(saved.name, "__-ZPH.APP");
  EXPECT_EQ(readFile("__-ZPH.APP"), forms::applicationFileContent(
                                        FormKind::Coder, tablesWithHandle(FormKind::Coder, "./")));
}

TEST_F(SpoolDirectory, AFullSpoolTurnsTheFormAwayAndTouchesNothing) {
  writeFile("AA-ZPH.APP", "one\r\n");
  writeFile("BB-ZPH.APP", "two\r\n");
  // Two files are already there and two are allowed, so the count alone refuses: a mebibyte is far
  // more than they hold, and free space cannot fall below a floor of 0.
  auto spool = store({2, 1 << 20, 0});
  const auto refusal = spool.refusal(FormKind::Courier);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->find('\n'), std::string::npos);
  EXPECT_LE(refusal->size(), 80u) << "one line of the screen";
  EXPECT_EQ(readFile("AA-ZPH.APP"), "one\r\n");
  EXPECT_EQ(readFile("BB-ZPH.APP"), "two\r\n");
  const std::vector<std::string> logged = lines(readFile("appgen.log"));
  ASSERT_EQ(logged.size(), 1u);
  // The message is looked for just as it was returned, which works as long as it holds nothing
  // that the log would escape.
  EXPECT_NE(logged[0].find("kind=Courier refused=\"" + *refusal + "\""), std::string::npos)
      << logged[0];

  // The refusal above has written appgen.log, so the directory now holds three files. A limit of
  // three must still let the form in, which shows that the log is not counted as an application.
  auto roomy = store({3, 1 << 20, 0});
  EXPECT_FALSE(roomy.refusal(FormKind::Courier));
}

// A name taken between the look and the save: the next name, and the one
// who took it keeps their file.
class TakenMeanwhile final : public forms::SpoolSystem {
 public:
  // For the first name it writes a rival's file and reports Exists without calling the real
  // system. Other names go through to the host, so the next try can succeed.
  FileError publish(const std::string& from, const std::string& to) override {
    if (to == "CO-ZPH.APP") {
      writeFile(to, "taken meanwhile\r\n");
      return FileError::Exists;
    }
    return real.publish(from, to);
  }
  FileError append(const std::string& name, std::string_view line) override {
    return real.append(name, line);
  }
  FileError usage(forms::SpoolUsage& usage) override { return real.usage(usage); }
  std::string localTime() override { return real.localTime(); }
  forms::SpoolSystem& real = hosts::posix::spoolSystem();
};

// The name is still free when the store looks, and taken by the time it publishes. The store must
// take Exists as a reason to try 01, not as a failure, and leave nothing of the first try behind.
TEST_F(SpoolDirectory, ANameTakenMeanwhileGivesTheNextName) {
  TakenMeanwhile spool;
  forms::SpoolStore store(hosts::posix::fileSystem(), spool, {}, {});
  const forms::SavedFile saved =
      store.save(FormKind::Courier, tablesWithHandle(FormKind::Courier, "co"));
  EXPECT_EQ(saved.name, "CO-ZPH01.APP");
  EXPECT_EQ(readFile("CO-ZPH.APP"), "taken meanwhile\r\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"CO-ZPH.APP", "CO-ZPH01.APP", "appgen.log"}));
}

TEST_F(SpoolDirectory, CandidatesSavingAtOnceGetAFileEach) {
  constexpr int kCandidates = 12;
  // The pipe is a starting gate: nothing is written to it, and the children wait in `read` until
  // its last write end closes.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kCandidates; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's own copy of the write end would keep the pipe open, and its `read` would then
      // never return.
      close(start[1]);
      char go;
      // All start at once, when the pipe closes.
      [[maybe_unused]] ssize_t n = read(start[0], &go, 1);
      auto spool = store();
      // The handles share their first two letters, so all the children want the same name, while
      // the number in each handle makes the contents differ.
      const forms::SavedFile saved =
          spool.save(FormKind::Courier,
                     tablesWithHandle(FormKind::Courier, "co candidate " + std::to_string(i)));
      // Leaves at once, without running the destructors or the rest of the tests, which belong to
      // the parent. The status carries the result across, as a failed check in a child would not
      // reach the parent.
      _exit(saved.failure ? 1 : 0);
    }
    children.push_back(child);
  }
  close(start[0]);
  // This opens the gate, and it must come before the waiting below: the children cannot end while
  // the parent still holds the write end.
  close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A set keeps equal contents once. Twelve files with twelve different contents mean that no save
  // replaced or repeated another.
  std::set<std::string> contents;
  int files = 0;
  for (const std::string& name : names()) {
    if (name == "appgen.log") continue;
    ASSERT_TRUE(name.starts_with("CO-ZPH")) << "left behind: " << name;
    ++files;
    contents.insert(readFile(name));
  }
  EXPECT_EQ(files, kCandidates);
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kCandidates)) << "an application was lost";
  const std::vector<std::string> logged = lines(readFile("appgen.log"));
  EXPECT_EQ(logged.size(), static_cast<std::size_t>(kCandidates));
  // Lines mixed together by saves at the same moment would not all end in a complete file name and
  // its quote.
  for (const std::string& line : logged) {
    EXPECT_TRUE(line.ends_with(".APP\"")) << "a line came apart: " << line;
  }
}

}  // namespace
