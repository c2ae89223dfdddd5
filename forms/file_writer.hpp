// Replaces a file of the current directory with new content so that readers
// see either the earlier file or the whole new one, never a part: the content
// goes to a fresh temporary file beside it, is flushed, and is then renamed
// over the name. The calls go to the host's FileSystem; a failure keeps the
// step it happened at, and one table turns it into the program's report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "forms/file_system.hpp"

namespace forms {

// Temporary files start with this, which no application file name can.
inline constexpr std::string_view kTemporaryPrefix = ".appgen-";

enum class WriteStep {
  Inspect,
  OpenDirectory,
  Create,
  KeepMode,
  Write,
  Sync,
  Close,
  Rename,
  SyncDirectory,
  CloseDirectory
};

struct WriteFailure {
  WriteStep step;
  FileError error;
};

// Writes `content` to the file `name` of the current directory. An existing
// file must be writable by the user and keeps its permissions; a symbolic
// link of that name is replaced, not written through; a directory or any
// other kind of entry is refused. On a failure before the rename the earlier
// file stays as it was and no temporary file is left; after the rename the
// new file is complete and in place.
std::optional<WriteFailure> replaceFile(FileSystem& fs, const std::string& name,
                                        std::string_view content);

struct FileErrorReport {
  int number;
  std::string_view message;
};

inline constexpr FileErrorReport kBadFileName{64, "Bad file name"};

// The report for a failure at its step.
FileErrorReport fileErrorReport(const WriteFailure& failure);

}  // namespace forms
