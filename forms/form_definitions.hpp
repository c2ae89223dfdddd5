// The texts of the four application forms and the box lines that frame the
// summary section on the screen and the summary block in the file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "forms/form.hpp"

namespace forms {

struct FormDefinition {
  std::array<std::string_view, kQuestionCount> questions;
  std::array<std::string_view, kMaxExtraQuestions> extraQuestions;
  int extraCount = 0;
  // The second line of the summary section; empty for a form without one.
  std::string_view summaryWording;

  bool hasSummary() const { return !summaryWording.empty(); }
};

const FormDefinition& formDefinition(FormKind kind);

// The first line of every summary section.
inline constexpr std::string_view kSummaryIntroduction =
    "You will now write a brief summary stating why you feel you have";

// 21 single, 27 double and 23 single horizontal rules (CP437 0xC4, 0xCD).
inline constexpr std::size_t kRuleLength = 71;

std::string ruleLine();
std::string boxTopLine();
std::string boxBottomLine();

}  // namespace forms
