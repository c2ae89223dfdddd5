// The application forms as the candidate meets them: chosen in the menu,
// one question screen per question, the summary section, the file they leave
// behind and the menu that follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "forms/form.hpp"
#include "images/image.hpp"
#include "menu/menu.hpp"
#include "support/scratch_directory.hpp"
#include "support/scripted_host.hpp"

namespace {

using console::Cell;
using console::Key;
using console::Screen;
using forms::FormKind;
using testing_support::readFile;
using testing_support::ScratchDirectory;

constexpr std::uint8_t kQuestionAttr = 0x08;  // dark gray on black
constexpr std::uint8_t kTypedAttr = 0x07;     // light gray on black
constexpr std::uint8_t kBoxAttr = 0x08;
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 10;
// The top rows, which must still show the untouched picture while a question is asked.
constexpr int kPictureRows = 8;

// The rule is 21 + 27 + 23 = 71 cells wide. With six blanks and a corner before it, it covers
// columns 8 to 78, and the right corner falls on column 79.
const std::string kRule =
    std::string(21, '\xC4') + std::string(27, '\xCD') + std::string(23, '\xC4');
const std::string kBoxTop = std::string(6, ' ') + "\xDA" + kRule + "\xBF";
const std::string kBoxBottom = std::string(6, ' ') + "\xC0" + kRule + "\xD9";
constexpr std::string_view kIntroduction =
    "You will now write a brief summary stating why you feel you have";
constexpr std::string_view kArtistWording = "have what it takes to become an artist for ZEPHRiON.";
constexpr std::string_view kCourierWording = "have what it takes to become a courier for ZEPHRiON.";
// Code 0xEE is the CP437 epsilon that stands for an E here. titleColumnOn compares raw codes, so
// the title has to be spelled with the code that is on the screen.
constexpr std::string_view kMenuTitle =
    "Z\xEE"
    "PHRION App Generator";

// A form as a candidate fills it in, and what it must leave behind. The
// expected files in the fixtures were written by hand from these answers.
struct FormRun {
  FormKind kind;
  int downs;  // Down presses from Artist to the form's menu item
  std::vector<std::string> questions;
  // Runs parallel to questions: checkScreens pairs the two by index, so both lists need the same
  // length.
  std::vector<std::string> answers;
  std::string wording;  // empty: no summary section
  // One entry per line of the summary box, blank lines included, since a blank line still takes an
  // Enter.
  std::vector<std::string> summary;
  // Begins with the first two characters of the handle in capitals: "co Courier" gives CO-ZPH.APP.
  std::string fileName;
  std::string fixture;
};

const std::vector<std::string> kCommonQuestions{
    "Handle: ", "Real Name: ", "Age: ", "City: ", "State: ", "Country: ", "Voice Phone: ",
};

// Puts the seven common questions first, so a form's own questions start at index 7. The order
// must be the order on screen, because the answers are typed blindly one after another.
std::vector<std::string> withCommon(std::vector<std::string> rest) {
  std::vector<std::string> all = kCommonQuestions;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// Covers input that must survive unchanged: an empty answer, blanks at either end of a line, a
// blank summary line and codes above 0x7F.
const FormRun kArtist{
    FormKind::Artist,
    0,
    withCommon({"Modem Speed: ", "Recent or present afilliations: ",
                "How long have you been drawing ANSi?", "How large is Biggest Screen?",
                "Do you have any other art exprience?", "How many pics can you produce in a month?",
                "How would you rate yourself?"}),
    {"ab Artist", "Ann Berg", "19", "Oslo", "", "Norway", "555-0101", "28800", "  ACiD, iCE  ",
     "six years", "80x50", "pixel art \x82t\x82", "12", "8 of 10"},
    std::string(kArtistWording),
    {"I draw every day.", "", "  indented", "trailing  ",
     "Z\xEE"
     "PHRiON rules"},
    "AB-ZPH.APP",
    "artist.expected",
};

const FormRun kCourier{
    FormKind::Courier,
    1,
    withCommon({"Modem Speed: ", "Recent or present afilliations: ", "Can you call out LD?",
                "Can you courier a pack every month?",
                "Would you be able to courier to more then one board?"}),
    {"co Courier", "Carl Olsen", "22", "Bergen", "Hordaland", "Norway", "555-0202", "14400", "none",
     "yes", "every week",
     // Runs from column 63 of row 12 over row 13 into row 14.
     "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012"
     "3"
     "456789"},
    std::string(kCourierWording),
    {"fast", "reliable", "many boards", "", "ok"},
    "CO-ZPH.APP",
    "courier.expected",
};

// The one form without a summary section: empty wording makes checkScreens stop after the
// questions. It is also the only one with fifteen questions, so it alone reaches index 14.
const FormRun kDistroSite{
    FormKind::DistroSite,
    2,
    withCommon({"BBS Phone: ", "Modem Speed: ", "Recent or present afilliations: ", "BBS Name: ",
                "Software: ", "Percent LD: ", "# of Users:", "How do you rate your board?"}),
    {"di Site", "Dina Isak", "30", "Trondheim", "", "Norway", "555-0303", "555-0304", "33600",
     "FTP", "The Board", "Renegade", "50%", "42", "well"},
    "",
    {},
    "DI-ZPH.APP",
    "distro-site.expected",
};

// The handle starts with the artist's two letters, but in capitals, so both forms lead to the same
// file name. The replacement tests rely on that.
const FormRun kCoder{
    FormKind::Coder,
    3,
    withCommon(
        {"Modem Speed: ", "Recent or present afilliations: ", "What Languages can you program in?",
         "Can you make App Generators, Viewers, or Loaders?"}),
    {"AB Coder", "Cora Dahl", "25", "Tromso", "Troms", "Norway", "555-0404", "57600", "iCE",
     "C, asm", "yes, all three"},
    std::string(kArtistWording),  // the coder form has no wording of its own
    {"I code.", "Viewers too.", "", "", "The end."},
    "AB-ZPH.APP",
    "coder.expected",
};

std::string fixture(const std::string& name) {
  // APPGEN_FIXTURES must expand to a string holding the path of the fixture directory, without a
  // trailing slash.
  return readFile(std::string(APPGEN_FIXTURES) + "/" + name);
}

// Keeps every screen shown while the program waited for a key, by the
// number of keys read before it.
class RecordingHost : public testing_support::ScriptedHost {
 public:
  console::ReadResult readKey(console::Duration timeout) override {
    // Recorded before the base call, so that the screen is filed under the key being waited for,
    // and is kept even if that call throws. Polls that bring no key leave keysRead() unchanged, so
    // one number can gather several screens.
    waiting_[keysRead()].push_back(lastPresented());
    return ScriptedHost::readKey(timeout);
  }
  // The screen at the first wait for key number `key` (from 0), and at the
  // wait that read it.
  const Screen& firstWaitFor(int key) const { return waiting_.at(key).front(); }
  // Differs from the first wait when idle polls came in between and the screen changed. Both
  // lookups use at(), so asking for a key that was never waited for throws instead of adding an
  // empty entry.
  const Screen& lastWaitFor(int key) const { return waiting_.at(key).back(); }

 private:
  std::map<int, std::vector<Screen>> waiting_;
};

Screen formPicture() {
  const std::uint8_t* image = images::formImage();
  Screen screen;
  for (int i = 0; i < console::kCellCount; ++i) {
    // The image holds two bytes per cell, the character and then its attribute, row after row from
    // the top left.
    screen.cells[static_cast<std::size_t>(i)] = Cell{image[2 * i], image[2 * i + 1]};
  }
  return screen;
}

// Lays text from a cell on, going on at column 1 of the next row after 80.
void lay(Screen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    // The wrap is tested before a character is placed, so text that ends in column 80 leaves the
    // next row alone. The courier's last answer starts at column 63: 18 characters fit on row 12,
    // the next 80 fill row 13 and the rest goes to row 14. Rows are not limited here, so the text
    // must end on the screen.
    if (col > console::kColumns) {
      ++row;
      col = 1;
    }
    screen.at(row, col++) = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

int typingColumn(const std::string& question) {
  // One cell is left free after the question. "Handle: " has 8 characters and fills columns 10 to
  // 17, column 18 is the free cell, and typing starts at 10 + 8 + 1 = 19.
  return kQuestionColumn + static_cast<int>(question.size()) + 1;
}

Screen questionScreen(const std::string& question) {
  Screen screen = formPicture();
  lay(screen, kQuestionRow, kQuestionColumn, question, kQuestionAttr);
  // The free cell has the attribute of typed text, not that of the question, and difference()
  // compares attributes too.
  lay(screen, kQuestionRow, typingColumn(question) - 1, " ", kTypedAttr);
  return screen;
}

void laySummaryFrame(Screen& screen, const std::string& wording) {
  // Goes on top of the last question's screen. The blanks in front of the corner matter: they
  // overwrite columns 1 to 6 of row 14, where the courier's long answer runs in.
  lay(screen, 14, 1, kBoxTop, kBoxAttr);
  lay(screen, 22, 1, kBoxBottom, kBoxAttr);
  lay(screen, 15, 12, kIntroduction, kTypedAttr);
  lay(screen, 16, 17, wording, kTypedAttr);
}

// The column of the menu title's first letter on row 12, or 0.
int titleColumnOn(const Screen& screen) {
  std::string row;
  for (int col = 1; col <= console::kColumns; ++col) {
    row += static_cast<char>(screen.at(kQuestionRow, col).ch);
  }
  const auto found = row.find(kMenuTitle);
  // String index 0 is column 1, hence the + 1, which also keeps 0 free to mean that the title is
  // not on this row.
  return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
}

// "" when the cells agree, else the first cell that differs.
std::string difference(const Screen& shown, const Screen& wanted) {
  // Returns text instead of a bool, so that a failed comparison with "" prints the place and both
  // cells. The cursor is not compared here; checkScreens does that on its own.
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      const Cell got = shown.at(row, col);
      const Cell want = wanted.at(row, col);
      if (got != want) {
        return "row " + std::to_string(row) + " col " + std::to_string(col) + ": shows " +
               std::to_string(got.ch) + "/" + std::to_string(got.attr) + ", wanted " +
               std::to_string(want.ch) + "/" + std::to_string(want.attr);
      }
    }
  }
  return "";
}

// The keys that choose the form in a freshly drawn menu: the menu drops what
// its first poll reads, then each poll reads one key.
void chooseInMenu(testing_support::ScriptedHost& host, const FormRun& run) {
  host.idle(1);
  // Together with Enter this makes downs + 1 keys, numbered from 0, so the first answer key has
  // number downs + 1. The tests that go through the menu count on it.
  for (int i = 0; i < run.downs; ++i) host.key(Key::down());
  host.key(Key::enter());
}

void typeAnswers(testing_support::ScriptedHost& host, const FormRun& run) {
  // Each answer is closed by Enter, so an empty one is a lone Enter. keyCount has to count in the
  // same way.
  for (const std::string& answer : run.answers) host.typed(answer + "\r");
  for (const std::string& line : run.summary) host.typed(line + "\r");
}

int keyCount(const FormRun& run) {
  int keys = 0;
  // The + 1 is the Enter: "19" counts as 3 keys and an empty answer as 1.
  for (const std::string& answer : run.answers) keys += static_cast<int>(answer.size()) + 1;
  for (const std::string& line : run.summary) keys += static_cast<int>(line.size()) + 1;
  return keys;
}

// Checks every screen of a form whose first answer key is key number
// `firstKey`.
void checkScreens(const RecordingHost& host, const FormRun& run, int firstKey) {
  int key = firstKey;
  // Carries the screen of the last question, with its answer, over to the summary section, which
  // is drawn on top of it.
  Screen last;
  for (std::size_t k = 0; k < run.questions.size(); ++k) {
    const std::string& question = run.questions[k];
    const std::string& answer = run.answers[k];
    SCOPED_TRACE(question);
    // Built from the bare picture each time, so anything left over from the previous question or
    // its answer shows up as a difference.
    Screen wanted = questionScreen(question);
    const Screen& asked = host.firstWaitFor(key);
    EXPECT_EQ(difference(asked, wanted), "");
    EXPECT_EQ(asked.cursor, (console::Cursor{kQuestionRow, typingColumn(question), true}));
    for (int row = 1; row <= kPictureRows; ++row) {
      for (int col = 1; col <= console::kColumns; ++col) {
        // Byte offset of a cell counted from 1: row 1, column 1 is at 0, and row 2, column 1 is
        // one full row of two-byte cells further on.
        const std::uint8_t* cell =
            images::formImage() + 2 * ((row - 1) * console::kColumns + col - 1);
        // A failure leaves only checkScreens, not the test that called it, and spares a message
        // for each further cell.
        ASSERT_EQ(asked.at(row, col), (Cell{cell[0], cell[1]})) << row << "," << col;
      }
    }
    lay(wanted, kQuestionRow, typingColumn(question), answer, kTypedAttr);
    // Now the number of the Enter key. The wait for it is the moment when the whole answer is on
    // screen and not yet accepted. With an empty answer the number does not move, and the same
    // screen is looked at twice.
    key += static_cast<int>(answer.size());
    EXPECT_EQ(difference(host.firstWaitFor(key), wanted), "") << "with the answer typed";
    ++key;
    last = wanted;
  }
  if (run.wording.empty()) return;
  laySummaryFrame(last, run.wording);
  // Unlike the questions, the summary lines stay on screen, so the wanted screen grows by one line
  // per turn. Five lines starting at row 17 reach row 21, just above the bottom of the box.
  for (std::size_t j = 0; j < run.summary.size(); ++j) {
    SCOPED_TRACE("summary line " + std::to_string(j + 1));
    const int row = 17 + static_cast<int>(j);
    const Screen& asked = host.firstWaitFor(key);
    EXPECT_EQ(difference(asked, last), "");
    EXPECT_EQ(asked.cursor, (console::Cursor{row, 11, true}));
    lay(last, row, 11, run.summary[j], kTypedAttr);
    key += static_cast<int>(run.summary[j].size()) + 1;
  }
  // key has already passed the final Enter, so key - 1 is the wait for that Enter. The next wait
  // may belong to whatever follows the form.
  EXPECT_EQ(difference(host.firstWaitFor(key - 1), last), "") << "the last line typed";
}

TEST(Forms, EachFormAsksItsQuestionsAndWritesItsFile) {
  for (const FormRun* run : {&kArtist, &kCourier, &kDistroSite, &kCoder}) {
    SCOPED_TRACE(run->fixture);
    ScratchDirectory dir;
    RecordingHost host;
    host.idleAllowance = 0;
    host.throwWhenExhausted = true;
    chooseInMenu(host, *run);
    typeAnswers(host, *run);
    // After the form the menu is drawn afresh and drops its first poll again, so an idle poll has
    // to come before Escape.
    host.idle(1);
    host.key(Key::escape());
    console::Console con(host);

    EXPECT_EQ(menu::runProgram(con, testing_support::hostFileSystem()), console::kExitNormal);

    // For the courier, key 0 is Down and key 1 is Enter, so the first answer key is number 2.
    const int firstAnswerKey = run->downs + 1;
    checkScreens(host, *run, firstAnswerKey);
    EXPECT_EQ(readFile(dir.path() / run->fileName), fixture(run->fixture));
    EXPECT_EQ(dir.names(), std::vector<std::string>{run->fileName});
    // The menu comes back with the title where the summary left the column,
    // or, with no summary, where it stood when the form was chosen.
    const int escapeKey = firstAnswerKey + keyCount(*run);
    // Key number downs is the Enter that chose the form. The last wait before it shows the title
    // where it stood at that moment.
    const int chosenAt = titleColumnOn(host.lastWaitFor(run->downs));
    EXPECT_EQ(titleColumnOn(host.lastWaitFor(escapeKey)), run->wording.empty() ? chosenAt : 22);
    // If the title had stood at 22 already, the check above could not tell a column set by the
    // summary from one that was kept.
    EXPECT_NE(chosenAt, 22);
  }
}

TEST(Forms, LaterFormsReplaceTheFileOfTheSameLettersAndShowOnlyTheirOwnEntries) {
  // Artist and Coder both write AB-ZPH.APP; the Coder file is the shorter.
  ScratchDirectory dir;
  RecordingHost host;
  host.idleAllowance = 0;
  host.throwWhenExhausted = true;
  // The coder must come after the artist: its shorter text has to replace the longer file
  // completely, and any leftover tail would make the comparison with the fixture fail.
  for (const FormRun* run : {&kArtist, &kDistroSite, &kCoder}) {
    chooseInMenu(host, *run);
    typeAnswers(host, *run);
  }
  host.idle(1);
  host.key(Key::escape());
  console::Console con(host);

  EXPECT_EQ(menu::runProgram(con, testing_support::hostFileSystem()), console::kExitNormal);

  int key = 0;
  for (const FormRun* run : {&kArtist, &kDistroSite, &kCoder}) {
    SCOPED_TRACE(run->fixture);
    // key runs through the whole script. It skips the menu keys of this form here, and the form's
    // own keys after the check.
    key += run->downs + 1;
    checkScreens(host, *run, key);
    key += keyCount(*run);
  }
  EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), fixture("coder.expected"));
  EXPECT_EQ(readFile(dir.path() / "DI-ZPH.APP"), fixture("distro-site.expected"));
  // Three forms leave two files, because two of them share a name.
  EXPECT_EQ(dir.names().size(), 2u);
}

// Runs one form straight, without the menu, on the given tables.
struct DirectRun {
  int status = -1;  // -1: the form returned
  Screen screen;
};
// The caller owns the tables and the title column, so both carry over when several forms are run
// in a row. Only ProgramEnd is turned into a status; other exceptions pass through to the test.
DirectRun runFormDirectly(testing_support::ScriptedHost& host, FormKind kind,
                          forms::FormTables& tables, int& titleColumn) {
  console::Console con(host);
  DirectRun result;
  try {
    forms::runForm(con, kind, tables, titleColumn, testing_support::hostFileSystem());
  } catch (const console::ProgramEnd& end) {
    result.status = end.status;
  }
  // Copied in both outcomes, because the console ends with this function.
  result.screen = con.screen();
  return result;
}

TEST(Forms, SummarySectionLeavesTheTitleColumnAtTwentyTwo) {
  struct Case {
    const FormRun* run;
    int before;
    int after;
  };
  // The forms with a summary start from different columns and must all end at 22. The one without
  // must hand back the column it was given, whatever that was.
  const std::vector<Case> cases{
      {&kArtist, 40, 22},     {&kCourier, 6, 22},   {&kCoder, 51, 22},
      {&kDistroSite, 40, 40}, {&kDistroSite, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run->fixture);
    ScratchDirectory dir;
    testing_support::ScriptedHost host;
    host.idleAllowance = 0;
    host.throwWhenExhausted = true;
    typeAnswers(host, *c.run);
    forms::FormTables tables;
    int titleColumn = c.before;
    EXPECT_EQ(runFormDirectly(host, c.run->kind, tables, titleColumn).status, -1);
    EXPECT_EQ(titleColumn, c.after);
    EXPECT_TRUE(host.scriptDone());
  }
}

TEST(Forms, EntriesAboveAFormsOwnCountKeepWhatAnEarlierFormLeft) {
  ScratchDirectory dir;
  testing_support::ScriptedHost host;
  host.idleAllowance = 0;
  host.throwWhenExhausted = true;
  // Both scripts are queued up front, so the first form must read exactly its own keys or the
  // second one gets the wrong answers.
  typeAnswers(host, kArtist);
  typeAnswers(host, kCoder);
  forms::FormTables tables;
  int titleColumn = 20;
  EXPECT_EQ(runFormDirectly(host, FormKind::Artist, tables, titleColumn).status, -1);
  EXPECT_EQ(runFormDirectly(host, FormKind::Coder, tables, titleColumn).status, -1);

  // Extra entry k belongs to question index 10 + k. The coder has eleven questions and replaces
  // only entry 0, while the artist's fourteen filled entries 0 to 3.
  EXPECT_EQ(tables.extraQuestions[0], kCoder.questions[10]);
  EXPECT_EQ(tables.extraAnswers[0], kCoder.answers[10]);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(tables.extraQuestions[k], kArtist.questions[10 + k]) << k;
    EXPECT_EQ(tables.extraAnswers[k], kArtist.answers[10 + k]) << k;
  }
  // Neither form has a question with index 14, so the fifth entry is still empty.
  EXPECT_EQ(tables.extraQuestions[4], "");
  // The summary lines, by contrast, are replaced completely: the coder's two blank lines must
  // clear what the artist wrote there.
  for (int k = 0; k < forms::kSummaryLineCount; ++k) {
    EXPECT_EQ(tables.summaryLines[k], kCoder.summary[k]) << k;
  }
  EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), fixture("coder.expected"));
}

TEST(Forms, AFormEndedBeforeItsLastLineWritesNothing) {
  struct Case {
    const char* what;
    const FormRun* run;
    int keysTyped;  // of the form's answer keys, before the ending
    bool ctrlC;     // else the input closes
    int status;
  };
  // keyCount - 1 leaves out just the final Enter, so the last line is fully typed but not
  // accepted. A count of 0 ends the form before its first key.
  const std::vector<Case> cases{
      {"Ctrl+C in the last summary line", &kArtist, keyCount(kArtist) - 1, true,
       console::kExitBreak},
      {"input closed in the last summary line", &kCoder, keyCount(kCoder) - 1, false,
       console::kExitInputClosed},
      {"Ctrl+C at the last extra question", &kDistroSite, keyCount(kDistroSite) - 1, true,
       console::kExitBreak},
      {"Ctrl+C at the handle", &kCourier, 0, true, console::kExitBreak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    // A file of the same name is there beforehand, so the test also notices one that is emptied or
    // replaced too early, not just one that is created.
    testing_support::writeFile(dir.path() / c.run->fileName, "earlier\r\n");
    testing_support::ScriptedHost host;
    // throwWhenExhausted is left alone here, unlike in the other tests, because the closed input
    // case ends by letting the script run out.
    host.idleAllowance = 0;
    std::string typed;
    for (const std::string& answer : c.run->answers) typed += answer + "\r";
    for (const std::string& line : c.run->summary) typed += line + "\r";
    host.typed(std::string_view(typed).substr(0, static_cast<std::size_t>(c.keysTyped)));
    if (c.ctrlC) {
      host.key(Key::ctrlC());
      host.idle(1);
      host.typed("x");
    }
    forms::FormTables tables;
    int titleColumn = 20;
    EXPECT_EQ(runFormDirectly(host, c.run->kind, tables, titleColumn).status, c.status);
    EXPECT_EQ(readFile(dir.path() / c.run->fileName), "earlier\r\n");
    EXPECT_EQ(dir.names().size(), 1u);
  }
}

TEST(Forms, ARefusedHandleEndsTheProgramOnlyAfterTheLastLine) {
  for (std::string handle : {".ab", "a:", "/", "\\x", "*", "a?"}) {
    SCOPED_TRACE(handle);
    ScratchDirectory dir;
    FormRun run = kCourier;
    // The handle provides the start of the file name, and each of these has a character among its
    // first two that must be refused there.
    run.answers[0] = handle;
    testing_support::ScriptedHost host;
    host.idleAllowance = 0;
    host.throwWhenExhausted = true;
    typeAnswers(host, run);
    host.idle(1);
    host.typed("x");  // answers the fatal report
    forms::FormTables tables;
    int titleColumn = 20;
    const DirectRun result = runFormDirectly(host, run.kind, tables, titleColumn);
    EXPECT_EQ(result.status, console::kExitFatal);
    EXPECT_TRUE(host.scriptDone());
    // The last summary line was stored, which shows that the refusal came after the whole form was
    // filled in and not at the handle.
    EXPECT_EQ(tables.summaryLines[4], run.summary[4]);
    std::string text;
    // The cells are joined without row breaks, so the message is found wherever it stands, even if
    // it runs over the end of a row.
    for (const Cell& cell : result.screen.cells) text += static_cast<char>(cell.ch);
    EXPECT_NE(text.find("Bad file name in module"), std::string::npos);
    EXPECT_TRUE(dir.names().empty());
  }
}

}  // namespace
