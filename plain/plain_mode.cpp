#include "plain/plain_mode.hpp"

#include <array>
#include <optional>

#include "catalogue/catalogue.hpp"
#include "console/console.hpp"
#include "console/timed_host.hpp"
#include "forms/application_file.hpp"
#include "forms/form.hpp"
#include "forms/form_definitions.hpp"

namespace plain {

namespace {

constexpr std::string_view kLineEnd = "\n";

constexpr std::string_view kChoicePrompt = "Choose 1 to 5:";
constexpr std::string_view kNoSuchChoice = "Please type a number from 1 to 5.";
constexpr std::string_view kWrittenTo = "Written to ";
constexpr std::string_view kTooLong =
    "The line is longer than 255 characters; please type it again.";
constexpr std::string_view kNotInCp437 =
    "The line has a character that CP437 lacks; please type it again.";
constexpr std::string_view kUnreadablePrefix = "The line is not ";
constexpr std::string_view kUnreadableSuffix = " text; please type it again.";
constexpr std::string_view kEndOfInput = "End of input";
constexpr std::string_view kBreak = "*Break*";
constexpr std::string_view kBlanks = " \t";

// The list in the menu's order, numbered from 1.
constexpr std::array kList{catalogue::MenuChoice::Artist, catalogue::MenuChoice::Courier,
                           catalogue::MenuChoice::DistroSite, catalogue::MenuChoice::Coder,
                           catalogue::MenuChoice::Quit};

// Ends plain mode with an exit status, the way ProgramEnd ends the full
// screen.
struct Ending {
  int status;
};

class Dialogue {
 public:
  Dialogue(LineIo& io, Charset charset) : io_(io), charset_(charset) {}

  void say(std::string_view cp437) {
    if (!io_.write(encode(cp437, charset_) + std::string(kLineEnd))) {
      throw Ending{console::kExitFatal};
    }
  }
  void complain(std::string_view cp437) {
    io_.writeError(encode(cp437, charset_) + std::string(kLineEnd));
  }

  // A line as it was typed; the end of input or a break ends the program.
  std::string rawLine(int statusAtEnd, std::string_view typed = {}) {
    InputLine line = typed.empty() ? io_.readLine() : io_.readLineTyped(typed);
    if (line.status == InputStatus::Interrupted) {
      complain(kBreak);
      throw Ending{console::kExitBreak};
    }
    // The reader has said why already.
    if (line.status == InputStatus::SessionOver) throw Ending{console::kExitSessionOver};
    if (line.status == InputStatus::End) {
      if (statusAtEnd != console::kExitNormal) complain(kEndOfInput);
      throw Ending{statusAtEnd};
    }
    lineCut_ = line.cut;
    return std::move(line.bytes);
  }

  // An answer in CP437, asked again after a line that cannot be one.
  std::string answer(std::string_view question, std::string_view typedCp437 = {}) {
    const std::string typed = encode(typedCp437, charset_);
    for (;;) {
      const std::string bytes = rawLine(console::kExitInputClosed, typed);
      Decoded line = decode(bytes, charset_);
      if (lineCut_) line.fault = LineFault::TooLong;
      if (!line.fault) return std::move(line.cp437);
      switch (*line.fault) {
        case LineFault::TooLong:
          complain(kTooLong);
          break;
        case LineFault::NotInCp437:
          complain(kNotInCp437);
          break;
        case LineFault::Unreadable:
          complain(std::string(kUnreadablePrefix) + std::string(charsetName(charset_)) +
                   std::string(kUnreadableSuffix));
          break;
      }
      if (!question.empty()) say(question);
    }
  }

 private:
  LineIo& io_;
  Charset charset_;
  bool lineCut_ = false;
};

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

catalogue::MenuChoice chooseFromList(Dialogue& dialogue) {
  for (std::size_t i = 0; i < kList.size(); ++i) {
    dialogue.say(std::to_string(i + 1) + " " + std::string(catalogue::itemLabel(kList[i])));
  }
  for (;;) {
    dialogue.say(kChoicePrompt);
    const std::string line = dialogue.rawLine(console::kExitNormal);
    const std::string_view typed = trimmed(line);
    if (typed.size() == 1 && typed[0] >= '1' && typed[0] < static_cast<char>('1' + kList.size())) {
      return kList[static_cast<std::size_t>(typed[0] - '1')];
    }
    dialogue.complain(kNoSuchChoice);
  }
}

// Every line of the form, as the full-screen form asks them, into `tables`.
void askForm(Dialogue& dialogue, forms::FormKind kind, forms::FormTables& tables,
             const forms::Prefill& prefill) {
  const forms::FormDefinition& form = forms::formDefinition(kind);
  forms::loadQuestions(kind, tables);

  auto ask = [&](const std::string& question, std::string_view typed = {}) {
    dialogue.say(question);
    return dialogue.answer(question, typed);
  };
  constexpr int kHandle = 0;
  constexpr int kRealName = 1;
  for (int k = 0; k < forms::kQuestionCount; ++k) {
    const std::string_view typed = k == kHandle     ? std::string_view(prefill.handle)
                                   : k == kRealName ? std::string_view(prefill.realName)
                                                    : std::string_view();
    tables.answers[k] = ask(tables.questions[k], typed);
  }
  for (int k = 0; k < form.extraCount; ++k) tables.extraAnswers[k] = ask(tables.extraQuestions[k]);
  if (form.hasSummary()) {
    dialogue.say(forms::kSummaryIntroduction);
    dialogue.say(form.summaryWording);
    for (std::string& line : tables.summaryLines) line = dialogue.answer({});
  }
}

// Writes the file of the completed form; a failure ends the program with
// its message.
void writeFile(Dialogue& dialogue, forms::FormKind kind, const forms::FormTables& tables,
               forms::ApplicationStore& store) {
  const forms::SavedFile saved = store.save(kind, tables);
  if (saved.failure) {
    dialogue.complain(saved.failure->message);
    throw Ending{console::kExitFatal};
  }
  dialogue.say(std::string(kWrittenTo) + saved.name);
}

}  // namespace

int runPlainMode(LineIo& io, Charset charset, forms::FileSystem& fs) {
  forms::ReplacingStore store(fs);
  return runPlainMode(io, charset, store);
}

int runPlainMode(LineIo& io, Charset charset, forms::ApplicationStore& store,
                 const forms::Prefill& prefill) {
  Dialogue dialogue(io, charset);
  forms::FormTables tables;  // kept for the whole run, as on the full screen
  try {
    for (;;) {
      const std::optional<forms::FormKind> form = catalogue::formOf(chooseFromList(dialogue));
      if (!form) break;
      if (const auto refusal = store.refusal(*form)) {
        dialogue.complain(*refusal);
        continue;
      }
      askForm(dialogue, *form, tables, prefill);
      writeFile(dialogue, *form, tables, store);
    }
  } catch (const Ending& ending) {
    if (ending.status != console::kExitNormal) return ending.status;
  }
  try {
    for (std::string_view text : catalogue::kClosingTexts) dialogue.say(text);
  } catch (const Ending& ending) {
    return ending.status;
  }
  return console::kExitNormal;
}

}  // namespace plain
