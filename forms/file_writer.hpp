// Replaces a file of the current directory with new content so that readers
// see either the earlier file or the whole new one, never a part: the content
// goes to a fresh temporary file beside it, is flushed, and is then renamed
// over the name. Where the directory does not allow that (the user may not
// make entries in it, or its entries can never be renamed or removed), the
// file is written in place under its name, once the room for it is sure. The calls
// go to the host's FileSystem; a failure keeps the step it happened at, and
// one table turns it into the program's report.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "forms/file_system.hpp"

namespace forms {

// Temporary files start with this, which no application file name can.
inline constexpr std::string_view kTemporaryPrefix = ".appgen-";

// The steps a failure can come at. Create is the creating open, of the
// temporary file or, written in place, of the file itself; Reserve the check
// of the room for the content before a file is written in place.
enum class WriteStep { Inspect, Create, KeepMode, KeepOwner, Reserve, Write, Sync, Close, Rename };

struct WriteFailure {
  WriteStep step;
  FileError error;
};

// Writes `content` to the file `name` of the current directory. An existing
// file must be writable by the user and keeps its permissions; a symbolic
// link of that name is replaced, not written through; a directory or any
// other kind of entry is refused. By a temporary file: on a failure before
// the rename the earlier file stays as it was and no temporary file is left;
// once the rename is done the application is saved. A temporary file that
// the directory refuses (it cannot be made for want of permission or of a
// free entry, or cannot be renamed over the name), or that cannot be given
// the earlier file's owner, is removed and the file written in place. There
// the earlier content is kept until the room for the new content is sure,
// no ending way out comes half way, and a write that fails all the same
// leaves what was stored before it and nothing of the earlier file after it.
std::optional<WriteFailure> replaceFile(FileSystem& fs, const std::string& name,
                                        std::string_view content);

// Writes `content` to a fresh temporary file of the current directory,
// syncs and closes it, then hands its name to `publish`, which gives the
// file its lasting name and says how that went. On every way out before
// `publish` succeeds the temporary file is removed; a failure of `publish`
// is one at the Rename step.
using Publish = std::function<FileError(const std::string& temporary)>;
std::optional<WriteFailure> writeAndPublish(FileSystem& fs, std::string_view content,
                                            const Publish& publish);

struct FileErrorReport {
  int number;
  std::string_view message;
};

inline constexpr FileErrorReport kBadFileName{64, "Bad file name"};

// The report for a failure at its step.
FileErrorReport fileErrorReport(const WriteFailure& failure);

}  // namespace forms
