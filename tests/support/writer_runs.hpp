// Runs of the application file writer for the tests: empty tables of a
// form, a console whose fatal report is answered by a key, and what the
// screen said.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "forms/application_file.hpp"
#include "forms/form_definitions.hpp"
#include "support/scripted_host.hpp"

namespace testing_support {

using forms::FormKind;

// Tables as a form of this kind leaves them, with every answer empty.
inline forms::FormTables emptyTables(FormKind kind) {
  const forms::FormDefinition& form = forms::formDefinition(kind);
  forms::FormTables tables;
  for (int k = 0; k < forms::kQuestionCount; ++k) tables.questions[k] = form.questions[k];
  for (int k = 0; k < form.extraCount; ++k) tables.extraQuestions[k] = form.extraQuestions[k];
  return tables;
}

inline std::vector<std::string> splitLines(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(content.substr(start, end - start));
  }
  EXPECT_EQ(start, content.size()) << "bytes after the last CR LF";
  return lines;
}

inline std::string screenText(const console::Screen& screen) {
  std::string text;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col)
      text += static_cast<char>(screen.at(row, col).ch);
    text += '\n';
  }
  return text;
}

// Runs `write` on a console whose fatal report is answered by a key, and
// returns the exit status it ends with, or -1 when it returns.
struct Outcome {
  int status = -1;
  std::string screen;
};
template <typename Write>
Outcome runWriter(Write write) {
  testing_support::ScriptedHost host;
  host.idle(1);
  host.typed("x");
  host.idleAllowance = 1000;
  console::Console console(host);
  Outcome outcome;
  try {
    write(console);
  } catch (const console::ProgramEnd& end) {
    outcome.status = end.status;
  }
  outcome.screen = screenText(console.screen());
  return outcome;
}

inline bool reported(const Outcome& outcome, std::string_view message) {
  return outcome.screen.find(std::string(message) + " in module ") != std::string::npos;
}

inline forms::FormTables tablesWithHandle(FormKind kind, std::string handle) {
  forms::FormTables tables = emptyTables(kind);
  tables.answers[0] = std::move(handle);
  return tables;
}

}  // namespace testing_support
