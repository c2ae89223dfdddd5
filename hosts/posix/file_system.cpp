#include "hosts/posix/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace hosts::posix {

namespace {

using forms::Entry;
using forms::EntryKind;
using forms::FileError;
using forms::FileHandle;

struct ErrorRow {
  int error;
  FileError meaning;
};
// Any error not listed is FileError::Other.
constexpr std::array<ErrorRow, 19> kErrors{{
    {EINTR, FileError::Interrupted},
    {EEXIST, FileError::Exists},
    {ENOENT, FileError::NotFound},  // the current directory was removed
    {EACCES, FileError::AccessDenied},
    {EPERM, FileError::AccessDenied},
    {EISDIR, FileError::AccessDenied},
    {ENOSPC, FileError::NoSpace},
    {EDQUOT, FileError::NoSpace},
    {EMFILE, FileError::TooManyOpen},
    {ENFILE, FileError::TooManyOpen},
    {EROFS, FileError::WriteProtected},
    {ETXTBSY, FileError::Busy},
    {EAGAIN, FileError::Busy},  // a lock held by another process
    {EWOULDBLOCK, FileError::Busy},
    {EIO, FileError::DeviceError},
    {ENXIO, FileError::DeviceUnavailable},
    {ENODEV, FileError::DeviceUnavailable},
    {ENAMETOOLONG, FileError::BadName},
    {EILSEQ, FileError::BadName},
}};

constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kPermissionBits = 0777;
constexpr const char* kCurrentDirectory = ".";

FileError lastError() {
  return fileError(errno);
}

int descriptor(FileHandle handle) {
  return static_cast<int>(static_cast<std::uintptr_t>(handle));
}

FileHandle handleOf(int fd) {
  return static_cast<FileHandle>(static_cast<std::uintptr_t>(fd));
}

FileError opened(int fd, FileHandle& handle) {
  if (fd < 0) return lastError();
  handle = handleOf(fd);
  return FileError::None;
}

FileError result(int returned) {
  return returned == 0 ? FileError::None : lastError();
}

bool inGroup(gid_t group) {
  if (group == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

// Whether the user of this process may write a file with this owner and mode,
// judged from the mode bits alone (root is given no exception).
bool userMayWrite(const struct stat& status) {
  if (status.st_uid == geteuid()) return (status.st_mode & S_IWUSR) != 0;
  if (inGroup(status.st_gid)) return (status.st_mode & S_IWGRP) != 0;
  return (status.st_mode & S_IWOTH) != 0;
}

class PosixFileSystem final : public forms::FileSystem {
 public:
  FileError inspect(const std::string& name, Entry& entry) override {
    struct stat status {};
    entry = {};
    if (::lstat(name.c_str(), &status) != 0) {
      return errno == ENOENT ? FileError::None : lastError();
    }
    if (S_ISLNK(status.st_mode)) {
      entry.kind = EntryKind::Link;
    } else if (S_ISDIR(status.st_mode)) {
      entry.kind = EntryKind::Directory;
    } else if (S_ISREG(status.st_mode)) {
      entry.kind = EntryKind::File;
      entry.writable = userMayWrite(status);
      entry.permissions = status.st_mode & kPermissionBits;
    } else {
      entry.kind = EntryKind::Other;
    }
    return FileError::None;
  }

  FileError openDirectory(FileHandle& directory) override {
    return opened(::open(kCurrentDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC), directory);
  }

  FileError createNew(const std::string& name, const Entry& replacing, FileHandle& file) override {
    const mode_t mode = replacing.kind == EntryKind::File
                            ? static_cast<mode_t>(replacing.permissions) & kPermissionBits
                            : kNewFileMode;
    return opened(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode),
                  file);
  }

  FileError setPermissions(FileHandle file, std::uint32_t permissions) override {
    return result(::fchmod(descriptor(file), static_cast<mode_t>(permissions) & kPermissionBits));
  }

  FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
    const ssize_t n = ::write(descriptor(file), bytes.data(), bytes.size());
    written = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0 ? FileError::None : lastError();
  }

  FileError flush(FileHandle file) override { return result(::fsync(descriptor(file))); }

  FileError close(FileHandle handle) override { return result(::close(descriptor(handle))); }

  FileError replace(const std::string& from, const std::string& to) override {
    return result(std::rename(from.c_str(), to.c_str()));
  }

  FileError remove(const std::string& name) override { return result(::unlink(name.c_str())); }

  FileError flushDirectory(FileHandle directory) override {
    // A directory that cannot be synced (EINVAL) is taken as it is.
    if (::fsync(descriptor(directory)) == 0 || errno == EINVAL) return FileError::None;
    return lastError();
  }
};

}  // namespace

forms::FileSystem& fileSystem() {
  static PosixFileSystem fs;
  return fs;
}

FileError fileError(int error) {
  for (const ErrorRow& row : kErrors) {
    if (row.error == error) return row.meaning;
  }
  return FileError::Other;
}

}  // namespace hosts::posix
