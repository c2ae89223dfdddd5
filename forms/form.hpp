// The four application forms and the text tables they fill.
#pragma once

#include <array>
#include <string>

#include "console/console.hpp"
#include "forms/file_system.hpp"

namespace forms {

enum class FormKind { Artist, Courier, DistroSite, Coder };

inline constexpr int kQuestionCount = 10;
inline constexpr int kMaxExtraQuestions = 5;
inline constexpr int kSummaryLineCount = 5;

// One set of tables for every form of a run, never cleared: a form
// overwrites the entries it uses and leaves the others as they were.
// Texts are CP437 byte strings. Index 0 holds entry 1.
struct FormTables {
  std::array<std::string, kQuestionCount> questions;
  std::array<std::string, kQuestionCount> answers;
  std::array<std::string, kMaxExtraQuestions> extraQuestions;
  std::array<std::string, kMaxExtraQuestions> extraAnswers;
  std::array<std::string, kSummaryLineCount> summaryLines;
};

// Puts the questions of `kind` into the tables as its form begins, over
// those of an earlier form.
void loadQuestions(FormKind kind, FormTables& tables);

class ApplicationStore;

// Answers the caller is known by already (a board's drop file): they stand
// typed in their question lines when the question comes, ready to be
// edited or cleared. CP437.
struct Prefill {
  std::string handle;
  std::string realName;
};

// Runs the question screens (and the summary section, which uses
// `titleColumn` as its row counter), then writes the application file
// through `fs`.
void runForm(console::Console& console, FormKind kind, FormTables& tables, int& titleColumn,
             FileSystem& fs);
// The same, saving into `store`; a failure to save ends the program with its
// report.
void runForm(console::Console& console, FormKind kind, FormTables& tables, int& titleColumn,
             ApplicationStore& store, const Prefill& prefill = {});

}  // namespace forms
