#include "forms/application_file.hpp"

#include <array>

#include "forms/form_definitions.hpp"

namespace forms {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The group's name has a Greek epsilon (CP437 0xEE) for its E.
constexpr std::array<std::string_view, 4> kFileTitles{
    "                              Z\xEE"
    "PHRiON Artist Application",
    "                              Z\xEE"
    "PHRiON Courier Application",
    "                              Z\xEE"
    "PHRiON Distro Site",
    "                              Z\xEE"
    "PHRiON Coder Application",
};
constexpr std::string_view kSummaryHeading =
    "          Brief Description of what you think of Z\xEE"
    "PHRiON";

constexpr std::string_view kRefusedNameCharacters = "\"*+,./:;<=>?[\\]|";
constexpr unsigned char kFirstNameCharacter = 0x20;

// The Unicode characters of CP437 0x80-0xFF.
// clang-format off
constexpr std::array<char32_t, 128> kCp437Upper{
    /* 0x80 */ U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    /* 0x90 */ U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    /* 0xA0 */ U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    /* 0xB0 */ U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    /* 0xC0 */ U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    /* 0xD0 */ U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    /* 0xE0 */ U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    /* 0xF0 */ U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendLine(std::string& out, std::string_view text, std::string_view more = {}) {
  out += text;
  out += more;
  out += kLineEnd;
}

}  // namespace

std::string applicationFileName(std::string_view handle) {
  std::string name(handle.substr(0, kHandleCharactersInName));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  name += kApplicationSuffix;
  return name;
}

bool nameCharacterAccepted(unsigned char c) {
  return c >= kFirstNameCharacter &&
         kRefusedNameCharacters.find(static_cast<char>(c)) == std::string_view::npos;
}

bool fileNameAccepted(std::string_view handle) {
  for (char c : handle.substr(0, kHandleCharactersInName)) {
    if (!nameCharacterAccepted(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string hostFileName(std::string_view cp437Name) {
  std::string name;
  for (char c : cp437Name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      name += c;
    } else {
      appendUtf8(name, kCp437Upper[byte - 0x80]);
    }
  }
  return name;
}

std::string applicationFileContent(FormKind kind, const FormTables& tables) {
  const FormDefinition& form = formDefinition(kind);
  const std::string top = boxTopLine();
  const std::string bottom = boxBottomLine();
  std::string out;
  appendLine(out, top);
  appendLine(out, kFileTitles[static_cast<std::size_t>(kind)]);
  appendLine(out, bottom);
  appendLine(out, {});
  appendLine(out, {});
  for (int k = 0; k < kQuestionCount; ++k) {
    appendLine(out, tables.questions[k], tables.answers[k]);
  }
  for (int k = 0; k < form.extraCount; ++k) {
    appendLine(out, tables.extraQuestions[k], tables.extraAnswers[k]);
  }
  if (form.hasSummary()) {
    appendLine(out, {});
    appendLine(out, top);
    appendLine(out, kSummaryHeading);
    for (const std::string& line : tables.summaryLines) appendLine(out, line);
    appendLine(out, {});
    appendLine(out, bottom);
  }
  return out;
}

void writeApplicationFile(console::Console& console, FormKind kind, const FormTables& tables,
                          FileSystem& fs) {
  const std::string_view handle = tables.answers[0];
  if (!fileNameAccepted(handle)) {
    console.fatalError(kBadFileName.number, kBadFileName.message);
  }
  const std::string name = hostFileName(applicationFileName(handle));
  if (auto failure = replaceFile(fs, name, applicationFileContent(kind, tables))) {
    const FileErrorReport report = fileErrorReport(failure->error);
    console.fatalError(report.number, report.message);
  }
}

}  // namespace forms
