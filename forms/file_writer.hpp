// Replaces a file of the current directory with new content so that readers
// see either the earlier file or the whole new one, never a part: the content
// goes to a fresh temporary file beside it, is synced, and is then renamed
// over the name. Also maps the host's error numbers to the program's file
// error reports.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

// The host calls the writer makes. Each returns 0 or the host's error number.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int lstat(const std::string& path, struct stat& status) = 0;
  virtual int open(const std::string& path, int flags, mode_t mode, int& fd) = 0;
  virtual int write(int fd, std::string_view bytes, std::size_t& written) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
};

// The real calls of the host.
FileSystem& posixFileSystem();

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
  int error;  // the host's error number
};

// Writes `content` to the file `name` of the current directory. An existing
// regular file must be writable by the user and keeps its permission bits; a
// symbolic link of that name is replaced, not written through; a directory
// or any other kind of entry is refused. On a failure before the rename the
// earlier file stays as it was and no temporary file is left; after the
// rename the new file is complete and in place.
std::optional<WriteFailure> replaceFile(FileSystem& fs, const std::string& name,
                                        std::string_view content);

struct FileErrorReport {
  int number;
  std::string_view message;
};

inline constexpr FileErrorReport kBadFileName{64, "Bad file name"};

// The report for a host error number.
FileErrorReport fileErrorReport(int hostError);

// Whether the user of this process may write a file with this owner and mode,
// judged from the mode bits alone (root is given no exception).
bool userMayWrite(const struct stat& status);

}  // namespace forms
