#include "forms/application_file.hpp"

#include <array>

#include "console/cp437.hpp"
#include "forms/application_store.hpp"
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
// Bytes from here on are not ASCII; the host spells them in UTF-8.
constexpr unsigned char kFirstHighByte = 0x80;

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
    if (byte < kFirstHighByte) {
      name += c;
    } else {
      console::cp437::appendUtf8(name, console::cp437::glyph(byte));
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

std::optional<FileErrorReport> saveApplicationFile(FormKind kind, const FormTables& tables,
                                                   FileSystem& fs) {
  const std::string_view handle = tables.answers[0];
  if (!fileNameAccepted(handle)) return kBadFileName;
  const std::string name = hostFileName(applicationFileName(handle));
  if (auto failure = replaceFile(fs, name, applicationFileContent(kind, tables))) {
    return fileErrorReport(*failure);
  }
  return std::nullopt;
}

SavedFile ReplacingStore::save(FormKind kind, const FormTables& tables) {
  SavedFile saved;
  saved.failure = saveApplicationFile(kind, tables, fs_);
  if (!saved.failure) saved.name = applicationFileName(tables.answers[0]);
  return saved;
}

void writeApplicationFile(console::Console& console, FormKind kind, const FormTables& tables,
                          FileSystem& fs) {
  if (const auto report = saveApplicationFile(kind, tables, fs)) {
    console.fatalError(report->number, report->message);
  }
}

}  // namespace forms
