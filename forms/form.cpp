#include "forms/form.hpp"

#include <cstdint>

#include "console/colour.hpp"
#include "forms/application_file.hpp"
#include "forms/application_store.hpp"
#include "forms/form_definitions.hpp"
#include "images/image.hpp"

namespace forms {

namespace {

using namespace console::colour;

// A question screen: the form picture, the question in dark gray, the
// answer typed after a one-space prompt in light gray.
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 10;
constexpr int kQuestionColour = kDarkGray;
constexpr int kAnswerColour = kLightGray;
constexpr std::string_view kAnswerPrompt = " ";
constexpr std::uint16_t kImageOffset = 0;

// The summary section, drawn over the last question screen.
constexpr int kBoxColour = kDarkGray;
constexpr int kBoxTopRow = 14;
constexpr int kBoxBottomRow = 22;
constexpr int kBoxColumn = 1;
constexpr int kSummaryTextColour = kLightGray;
constexpr int kIntroductionRow = 15;
constexpr int kIntroductionColumn = 12;
constexpr int kWordingRow = 16;
constexpr int kWordingColumn = 17;
constexpr int kFirstSummaryRow = 17;
constexpr int kSummaryColumn = 11;
constexpr std::string_view kSummaryPrompt = "";

std::string askQuestion(console::Console& console, std::string_view question,
                        std::string_view typed = {}) {
  console.clearScreen();
  images::showImage(console, images::formImage(), kImageOffset);
  console.locate(kQuestionRow, kQuestionColumn);
  console.print(question, false);
  console.announce(question);
  console.setColor(kAnswerColour);
  std::string answer = console.lineInput(kAnswerPrompt, typed);
  console.setColor(kQuestionColour);
  return answer;
}

// The summary's line counter is the menu title's column: the menu takes up
// its sweep from wherever the summary left it.
void runSummary(console::Console& console, std::string_view wording, FormTables& tables,
                int& titleColumn) {
  console.setColor(kBoxColour);
  console.locate(kBoxTopRow, kBoxColumn);
  console.print(boxTopLine(), true);
  console.locate(kBoxBottomRow, kBoxColumn);
  console.setColor(kBoxColour);
  console.print(boxBottomLine(), true);
  console.locate(kIntroductionRow, kIntroductionColumn);
  console.setColor(kSummaryTextColour);
  console.print(kSummaryIntroduction, true);
  console.locate(kWordingRow, kWordingColumn);
  console.setColor(kSummaryTextColour);
  console.print(wording, true);
  console.announce(kSummaryIntroduction);
  console.announce(wording);
  titleColumn = kFirstSummaryRow;
  for (std::string& line : tables.summaryLines) {
    console.setColor(kSummaryTextColour);
    console.locate(titleColumn, kSummaryColumn);
    line = console.lineInput(kSummaryPrompt);
    ++titleColumn;
  }
}

// The answer that stands typed when question k comes.
std::string_view prefilled(const Prefill& prefill, int k) {
  constexpr int kHandleQuestion = 0;
  constexpr int kRealNameQuestion = 1;
  if (k == kHandleQuestion) return prefill.handle;
  if (k == kRealNameQuestion) return prefill.realName;
  return {};
}

}  // namespace

void loadQuestions(FormKind kind, FormTables& tables) {
  const FormDefinition& form = formDefinition(kind);
  for (int k = 0; k < kQuestionCount; ++k) tables.questions[k] = form.questions[k];
  for (int k = 0; k < form.extraCount; ++k) tables.extraQuestions[k] = form.extraQuestions[k];
}

void runForm(console::Console& console, FormKind kind, FormTables& tables, int& titleColumn,
             FileSystem& fs) {
  ReplacingStore store(fs);
  runForm(console, kind, tables, titleColumn, store);
}

void runForm(console::Console& console, FormKind kind, FormTables& tables, int& titleColumn,
             ApplicationStore& store, const Prefill& prefill) {
  const FormDefinition& form = formDefinition(kind);
  console.clearScreen();
  console.setColor(kQuestionColour, kBlack);
  loadQuestions(kind, tables);

  for (int k = 0; k < kQuestionCount; ++k) {
    tables.answers[k] = askQuestion(console, tables.questions[k], prefilled(prefill, k));
  }
  for (int k = 0; k < form.extraCount; ++k) {
    tables.extraAnswers[k] = askQuestion(console, tables.extraQuestions[k]);
  }
  if (form.hasSummary()) runSummary(console, form.summaryWording, tables, titleColumn);

  if (const SavedFile saved = store.save(kind, tables); saved.failure) {
    console.fatalError(saved.failure->number, saved.failure->message);
  }
}

}  // namespace forms
