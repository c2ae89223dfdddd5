#include "forms/form_definitions.hpp"

namespace forms {

namespace {

constexpr std::string_view kHandle = "Handle: ";
constexpr std::string_view kRealName = "Real Name: ";
constexpr std::string_view kAge = "Age: ";
constexpr std::string_view kCity = "City: ";
constexpr std::string_view kState = "State: ";
constexpr std::string_view kCountry = "Country: ";
constexpr std::string_view kVoicePhone = "Voice Phone: ";
constexpr std::string_view kModemSpeed = "Modem Speed: ";
constexpr std::string_view kBbsPhone = "BBS Phone: ";
constexpr std::string_view kAffiliations = "Recent or present afilliations: ";

constexpr std::string_view kArtistWording = "have what it takes to become an artist for ZEPHRiON.";
constexpr std::string_view kCourierWording = "have what it takes to become a courier for ZEPHRiON.";

// In FormKind order.
constexpr std::array<FormDefinition, 4> kForms{{
    {
        {kHandle, kRealName, kAge, kCity, kState, kCountry, kVoicePhone, kModemSpeed, kAffiliations,
         "How long have you been drawing ANSi?"},
        {"How large is Biggest Screen?", "Do you have any other art exprience?",
         "How many pics can you produce in a month?", "How would you rate yourself?"},
        4,
        kArtistWording,
    },
    {
        {kHandle, kRealName, kAge, kCity, kState, kCountry, kVoicePhone, kModemSpeed, kAffiliations,
         "Can you call out LD?"},
        {"Can you courier a pack every month?",
         "Would you be able to courier to more then one board?"},
        2,
        kCourierWording,
    },
    {
        {kHandle, kRealName, kAge, kCity, kState, kCountry, kVoicePhone, kBbsPhone, kModemSpeed,
         kAffiliations},
        {"BBS Name: ", "Software: ", "Percent LD: ", "# of Users:", "How do you rate your board?"},
        5,
        {},
    },
    {
        {kHandle, kRealName, kAge, kCity, kState, kCountry, kVoicePhone, kModemSpeed, kAffiliations,
         "What Languages can you program in?"},
        {"Can you make App Generators, Viewers, or Loaders?"},
        1,
        // The coder form asks with the artist's wording.
        kArtistWording,
    },
}};

constexpr char kSingleRule = '\xC4';
constexpr char kDoubleRule = '\xCD';
constexpr std::size_t kLeftSingleRules = 21;
constexpr std::size_t kDoubleRules = 27;
constexpr std::size_t kRightSingleRules = 23;
static_assert(kLeftSingleRules + kDoubleRules + kRightSingleRules == kRuleLength);

constexpr std::string_view kBoxIndent = "      ";
constexpr std::string_view kTopLeftCorner = "\xDA";
constexpr std::string_view kTopRightCorner = "\xBF";
constexpr std::string_view kBottomLeftCorner = "\xC0";
constexpr std::string_view kBottomRightCorner = "\xD9";

std::string boxLine(std::string_view left, std::string_view right) {
  std::string line(kBoxIndent);
  line += left;
  line += ruleLine();
  line += right;
  return line;
}

}  // namespace

const FormDefinition& formDefinition(FormKind kind) {
  return kForms[static_cast<std::size_t>(kind)];
}

std::string ruleLine() {
  std::string rule(kLeftSingleRules, kSingleRule);
  rule.append(kDoubleRules, kDoubleRule);
  rule.append(kRightSingleRules, kSingleRule);
  return rule;
}

std::string boxTopLine() {
  return boxLine(kTopLeftCorner, kTopRightCorner);
}

std::string boxBottomLine() {
  return boxLine(kBottomLeftCorner, kBottomRightCorner);
}

}  // namespace forms
