// Plain mode in process: scripted lines in, the texts and the files out.
#include "plain/plain_mode.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/timed_host.hpp"
#include "support/fixture_answers.hpp"
#include "support/scratch_directory.hpp"

namespace {

using plain::InputLine;
using plain::InputStatus;
using testing_support::fixtureForms;
using testing_support::readFile;
using testing_support::ScratchDirectory;
using testing_support::utf8Of;

InputLine line(std::string bytes) {
  return {InputStatus::Line, std::move(bytes), false};
}
const InputLine kInterrupt{InputStatus::Interrupted, {}, false};
const InputLine kSessionOver{InputStatus::SessionOver, {}, false};

// Hands out its lines, then the end of input.
class ScriptedLines : public plain::LineIo {
 public:
  explicit ScriptedLines(std::vector<InputLine> lines) : lines_(lines.begin(), lines.end()) {}

  InputLine readLine() override {
    if (lines_.empty()) return {InputStatus::End, {}, false};
    InputLine next = lines_.front();
    lines_.pop_front();
    return next;
  }
  bool write(std::string_view bytes) override {
    out += bytes;
    return true;
  }
  void writeError(std::string_view bytes) override { err += bytes; }

  std::string out;
  std::string err;

 private:
  std::deque<InputLine> lines_;
};

std::string fixture(const std::string& name) {
  return readFile(std::string(APPGEN_FIXTURES) + "/" + name);
}

// The menu choice and every line of a fixture's form, typed in UTF-8.
std::vector<InputLine> formLines(const testing_support::FixtureForm& form) {
  std::vector<InputLine> lines{line(std::to_string(form.menuNumber))};
  for (const std::string& answer : form.lines) lines.push_back(line(utf8Of(answer)));
  return lines;
}

int run(ScriptedLines& io) {
  return plain::runPlainMode(io, plain::Charset::Utf8, testing_support::hostFileSystem());
}

constexpr std::string_view kList =
    "1 Apply to be an Artist\n"
    "2 Apply to be a Courier\n"
    "3 Apply for Distro Site\n"
    "4 Apply to be a Coder\n"
    "5 Quit\n"
    "Choose 1 to 5:\n";
constexpr std::string_view kClosing =
    "Please upload your Application to The Quiet Harbour\n"
    "                 (818) 555-0143\n"
    "  Sysop - Vorpex           Tanglor - ZEPHRiON Prez \n"
    "Programmed By: Crimson Outcast\n";

TEST(PlainMode, EachFormWritesTheFileOfItsFixture) {
  for (const auto& form : fixtureForms()) {
    SCOPED_TRACE(form.name);
    ScratchDirectory dir;
    ScriptedLines io(formLines(form));
    EXPECT_EQ(run(io), console::kExitNormal);
    EXPECT_EQ(dir.names(), std::vector<std::string>{form.fileName});
    EXPECT_EQ(readFile(dir.path() / form.fileName), fixture(form.fixture));
    EXPECT_EQ(io.err, "");
  }
}

TEST(PlainMode, ACourierFormReadsAsLinesFromTheListToTheClosingTexts) {
  ScratchDirectory dir;
  std::vector<InputLine> lines = formLines(fixtureForms()[1]);
  lines.push_back(line("5"));
  ScriptedLines io(lines);
  ASSERT_EQ(run(io), console::kExitNormal);
  const std::string expected = std::string(kList) +
                               "Handle: \n"
                               "Real Name: \n"
                               "Age: \n"
                               "City: \n"
                               "State: \n"
                               "Country: \n"
                               "Voice Phone: \n"
                               "Modem Speed: \n"
                               "Recent or present afilliations: \n"
                               "Can you call out LD?\n"
                               "Can you courier a pack every month?\n"
                               "Would you be able to courier to more then one board?\n"
                               "You will now write a brief summary stating why you feel you have\n"
                               "have what it takes to become a courier for ZEPHRiON.\n"
                               "Written to CO-ZPH.APP\n" +
                               std::string(kList) + std::string(kClosing);
  EXPECT_EQ(io.out, expected);
}

TEST(PlainMode, FormsOfARunShareTheTablesAndTheLaterFileReplacesTheEarlier) {
  // The coder form after the artist form: both write AB-ZPH.APP, and the
  // coder file shows only its own single extra question.
  ScratchDirectory dir;
  std::vector<InputLine> lines = formLines(fixtureForms()[0]);
  for (InputLine& next : formLines(fixtureForms()[3])) lines.push_back(next);
  ScriptedLines io(lines);
  EXPECT_EQ(run(io), console::kExitNormal);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"});
  EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), fixture("coder.expected"));
}

constexpr std::string_view kTooLong =
    "The line is longer than 255 characters; please type it again.\n";
constexpr std::string_view kNotInCp437 =
    "The line has a character that CP437 lacks; please type it again.\n";
constexpr std::string_view kNotUtf8 = "The line is not UTF-8 text; please type it again.\n";
constexpr std::string_view kNoSuchChoice = "Please type a number from 1 to 5.\n";

// The courier form with `first` typed before its handle, which is then
// asked again.
std::vector<InputLine> courierAfter(InputLine first) {
  std::vector<InputLine> lines = formLines(fixtureForms()[1]);
  lines.insert(lines.begin() + 1, std::move(first));
  return lines;
}

std::vector<InputLine> courierUntil(std::size_t answers, InputLine last) {
  std::vector<InputLine> lines = formLines(fixtureForms()[1]);
  lines.resize(1 + answers);
  lines.push_back(std::move(last));
  return lines;
}

std::vector<InputLine> courierWithHandle(const std::string& handle) {
  std::vector<InputLine> lines = formLines(fixtureForms()[1]);
  lines[1] = line(handle);
  return lines;
}

TEST(PlainMode, RefusedLinesEndsAndFailures) {
  struct Case {
    const char* name;
    std::vector<InputLine> lines;
    int status;
    std::string errors;       // all that goes to standard error
    bool courierFile;         // CO-ZPH.APP as the fixture has it; else no file at all
    int handleQuestions = 1;  // how often "Handle: " is asked
  };
  const std::vector<Case> cases = {
      {"a line of 256 characters", courierAfter(line(std::string(256, 'a'))), console::kExitNormal,
       std::string(kTooLong), true, 2},
      {"256 characters of two bytes each", courierAfter(line(utf8Of(std::string(256, '\x82')))),
       console::kExitNormal, std::string(kTooLong), true, 2},
      {"a line the reader cut", courierAfter({InputStatus::Line, "co", true}), console::kExitNormal,
       std::string(kTooLong), true, 2},
      {"a character CP437 lacks", courierAfter(line("co \xe6\x97\xa5")), console::kExitNormal,
       std::string(kNotInCp437), true, 2},
      {"a tab, a control character", courierAfter(line("co\tCourier")), console::kExitNormal,
       std::string(kNotInCp437), true, 2},
      {"bytes that are not UTF-8", courierAfter(line("co \xff")), console::kExitNormal,
       std::string(kNotUtf8), true, 2},
      {"no such choice at the list",
       [] {
         std::vector<InputLine> lines{line("7"), line(""), line("1 2")};
         for (InputLine& next : formLines(fixtureForms()[1])) lines.push_back(next);
         return lines;
       }(),
       console::kExitNormal,
       std::string(kNoSuchChoice) + std::string(kNoSuchChoice) + std::string(kNoSuchChoice), true},
      {"end of input at the list", {}, console::kExitNormal, "", false, 0},
      {"end of input after the handle", courierUntil(1, {InputStatus::End, {}, false}),
       console::kExitInputClosed, "End of input\n", false},
      {"end of input before the last summary line", courierUntil(16, {InputStatus::End, {}, false}),
       console::kExitInputClosed, "End of input\n", false},
      {"Ctrl+C at the handle", courierUntil(0, kInterrupt), console::kExitBreak, "*Break*\n",
       false},
      {"Ctrl+C before the last summary line", courierUntil(16, kInterrupt), console::kExitBreak,
       "*Break*\n", false},
      {"Ctrl+C at the list", {kInterrupt}, console::kExitBreak, "*Break*\n", false, 0},
      // The reader has said why: nothing more is said, and no closing texts.
      {"the session over at the list", {kSessionOver}, console::kExitSessionOver, "", false, 0},
      {"the session over before the last summary line", courierUntil(16, kSessionOver),
       console::kExitSessionOver, "", false},
      {"a handle beginning with a full stop", courierWithHandle(".hidden"), console::kExitFatal,
       "Bad file name\n", false},
      {"a handle with a colon second", courierWithHandle("c:"), console::kExitFatal,
       "Bad file name\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    ScriptedLines io(c.lines);
    EXPECT_EQ(run(io), c.status);
    EXPECT_EQ(io.err, c.errors);
    if (c.courierFile) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"CO-ZPH.APP"});
      EXPECT_EQ(readFile(dir.path() / "CO-ZPH.APP"), fixture("courier.expected"));
    } else {
      EXPECT_TRUE(dir.names().empty());
    }
    std::size_t asked = 0;
    for (std::size_t at = io.out.find("\nHandle: \n"); at != std::string::npos;
         at = io.out.find("\nHandle: \n", at + 1)) {
      ++asked;
    }
    EXPECT_EQ(asked, static_cast<std::size_t>(c.handleQuestions));
    // The closing texts end only a run that ended well.
    EXPECT_EQ(io.out.ends_with(kClosing), c.status == console::kExitNormal);
  }
}

TEST(PlainMode, AFileFailureEndsWithItsMessageAndLeavesTheEarlierFile) {
  if (!testing_support::hostSeesTheDirectory()) {
    GTEST_SKIP() << "the host's file system does not see the directory";
  }
  ScratchDirectory dir;
  // A directory of the file's name cannot be replaced.
  std::filesystem::create_directory(dir.path() / "CO-ZPH.APP");
  ScriptedLines io(formLines(fixtureForms()[1]));
  EXPECT_EQ(run(io), console::kExitFatal);
  EXPECT_EQ(io.err, "Path/File access error\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "CO-ZPH.APP"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"CO-ZPH.APP"});
  EXPECT_FALSE(io.out.ends_with(kClosing));
}

TEST(PlainMode, TheFileNameIsSaidInTheCharsetOfTheLocale) {
  struct Case {
    plain::Charset charset;
    std::string handle;  // as typed in the charset
    std::string said;
  };
  const std::vector<Case> cases = {
      {plain::Charset::Utf8, "\xc3\xa9t\xc3\xa9", "Written to \xc3\xa9T-ZPH.APP\n"},
      {plain::Charset::Cp437, "\x82t\x82", "Written to \x82T-ZPH.APP\n"},
      {plain::Charset::Ascii, "et", "Written to ET-ZPH.APP\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plain::charsetName(c.charset));
    ScratchDirectory dir;
    std::vector<InputLine> lines = courierWithHandle(c.handle);
    ScriptedLines io(lines);
    EXPECT_EQ(plain::runPlainMode(io, c.charset, testing_support::hostFileSystem()),
              console::kExitNormal);
    EXPECT_NE(io.out.find(c.said), std::string::npos) << io.out;
  }
}

}  // namespace
