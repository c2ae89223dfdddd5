// The application file: its name from the candidate's handle, its content
// from the form's tables, and the writing of it into the current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "forms/file_system.hpp"
#include "forms/file_writer.hpp"
#include "forms/form.hpp"

namespace forms {

inline constexpr std::string_view kApplicationSuffix = "-ZPH.APP";
inline constexpr std::size_t kHandleCharactersInName = 2;

// The first two characters of the handle, a-z made A-Z, then "-ZPH.APP".
// CP437, like the handle.
std::string applicationFileName(std::string_view handle);

// Whether a character taken from the handle may stand in a file name.
bool nameCharacterAccepted(unsigned char c);
bool fileNameAccepted(std::string_view handle);

// The name as the host file system spells it: bytes 0x80-0xFF become their
// Unicode characters in UTF-8, everything else stays.
std::string hostFileName(std::string_view cp437Name);

// Every line of the kind's layout, each ending in CR LF.
std::string applicationFileContent(FormKind kind, const FormTables& tables);

// Writes the file named from answers 1 through `fs`, replacing one of that
// name. Returns the report of a refused name or of a failure of the host.
std::optional<FileErrorReport> saveApplicationFile(FormKind kind, const FormTables& tables,
                                                   FileSystem& fs);

// Saves the file; a refused name or a failure of the host ends the program
// with its report.
void writeApplicationFile(console::Console& console, FormKind kind, const FormTables& tables,
                          FileSystem& fs);

}  // namespace forms
