// What the spool's tests on each host fill in and read back: a form's
// tables with a handle and a real name, and a log's lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "forms/form.hpp"

namespace testing_support {

// The questions of `kind`, answered with `handle` and a real name made of it.
inline forms::FormTables tablesWithHandle(forms::FormKind kind, const std::string& handle) {
  forms::FormTables tables;
  forms::loadQuestions(kind, tables);
  tables.answers[0] = handle;
  tables.answers[1] = "Real Name of " + handle;
  return tables;
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

}  // namespace testing_support
