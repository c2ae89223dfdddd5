#include "forms/file_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "console/emergency.hpp"

namespace forms {

namespace {

class PosixFileSystem final : public FileSystem {
 public:
  int lstat(const std::string& path, struct stat& status) override {
    return ::lstat(path.c_str(), &status) == 0 ? 0 : errno;
  }
  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    fd = ::open(path.c_str(), flags, mode);
    return fd >= 0 ? 0 : errno;
  }
  int write(int fd, std::string_view bytes, std::size_t& written) override {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    written = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0 ? 0 : errno;
  }
  int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode) == 0 ? 0 : errno; }
  int fsync(int fd) override { return ::fsync(fd) == 0 ? 0 : errno; }
  int close(int fd) override { return ::close(fd) == 0 ? 0 : errno; }
  int rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int unlink(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
};

// How the host's errors are reported; any error not listed is an access error.
struct HostErrorRow {
  int hostError;
  FileErrorReport report;
};
constexpr FileErrorReport kPathNotFound{76, "Path not found"};
constexpr FileErrorReport kAccessError{75, "Path/File access error"};
constexpr FileErrorReport kDiskFull{61, "Disk full"};
constexpr FileErrorReport kTooManyFiles{67, "Too many files"};
constexpr FileErrorReport kPermissionDenied{70, "Permission denied"};
constexpr FileErrorReport kDeviceIoError{57, "Device I/O error"};
constexpr FileErrorReport kDeviceUnavailable{68, "Device unavailable"};
constexpr std::array<HostErrorRow, 17> kHostErrors{{
    {ENOENT, kPathNotFound},  // the current directory was removed
    {EACCES, kAccessError},
    {EPERM, kAccessError},
    {EISDIR, kAccessError},
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EMFILE, kTooManyFiles},
    {ENFILE, kTooManyFiles},
    {EROFS, kPermissionDenied},
    {ETXTBSY, kPermissionDenied},
    {EAGAIN, kPermissionDenied},  // a lock held by another process
    {EWOULDBLOCK, kPermissionDenied},
    {EIO, kDeviceIoError},
    {ENXIO, kDeviceUnavailable},
    {ENODEV, kDeviceUnavailable},
    {ENAMETOOLONG, kBadFileName},
    {EILSEQ, kBadFileName},
}};

constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kPermissionBits = 0777;
constexpr int kCreateAttempts = 16;
constexpr std::string_view kCurrentDirectory = ".";
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string temporaryName(std::mt19937& random) {
  std::string name(kTemporaryPrefix);
  std::uint32_t bits = random();
  for (int i = 0; i < 8; ++i, bits >>= 4) name += kHexDigits[bits & 0xF];
  return name;
}

// Calls `call` again for as long as it is interrupted by a signal.
template <typename Call>
int retried(Call call) {
  int error;
  do error = call();
  while (error == EINTR);
  return error;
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

// What an existing entry of the name means for the writer: 0 and whether a
// regular file is replaced (with its mode), or the error that refuses it.
struct Existing {
  int error = 0;
  bool regularFile = false;
  mode_t mode = 0;
};

Existing inspect(FileSystem& fs, const std::string& name) {
  struct stat status {};
  int error = fs.lstat(name, status);
  if (error == ENOENT) return {};
  if (error != 0) return {error};
  if (S_ISLNK(status.st_mode)) return {};  // the link itself is replaced
  if (S_ISDIR(status.st_mode)) return {EISDIR};
  if (!S_ISREG(status.st_mode) || !userMayWrite(status)) return {EACCES};
  return {0, true, status.st_mode & kPermissionBits};
}

}  // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

FileErrorReport fileErrorReport(int hostError) {
  for (const HostErrorRow& row : kHostErrors) {
    if (row.hostError == hostError) return row.report;
  }
  return kAccessError;
}

bool userMayWrite(const struct stat& status) {
  if (status.st_uid == geteuid()) return (status.st_mode & S_IWUSR) != 0;
  if (inGroup(status.st_gid)) return (status.st_mode & S_IWGRP) != 0;
  return (status.st_mode & S_IWOTH) != 0;
}

std::optional<WriteFailure> replaceFile(FileSystem& fs, const std::string& name,
                                        std::string_view content) {
  const Existing existing = inspect(fs, name);
  if (existing.error != 0) return WriteFailure{WriteStep::Inspect, existing.error};

  int directory = -1;
  if (int error = fs.open(std::string(kCurrentDirectory), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0,
                          directory)) {
    return WriteFailure{WriteStep::OpenDirectory, error};
  }

  std::mt19937 random(std::random_device{}());
  std::string temporary;
  int fd = -1;
  int createError = EEXIST;
  const mode_t createMode = existing.regularFile ? existing.mode : kNewFileMode;
  {
    // A signal that ends the program removes the temporary file; none can
    // come between its creation and its registration.
    const console::emergency::HeldSignals held;
    for (int attempt = 0; attempt < kCreateAttempts && createError == EEXIST; ++attempt) {
      temporary = temporaryName(random);
      createError = retried([&] {
        return fs.open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode,
                       fd);
      });
    }
    if (createError == 0) console::emergency::setTemporaryFile(temporary);
  }
  if (createError != 0) {
    fs.close(directory);
    return WriteFailure{WriteStep::Create, createError};
  }

  // Before the rename every failure takes the temporary file away again.
  bool fileOpen = true;
  auto abandon = [&](WriteStep step, int error) {
    if (fileOpen) fs.close(fd);
    fs.unlink(temporary);
    console::emergency::clearTemporaryFile();
    fs.close(directory);
    return WriteFailure{step, error};
  };

  if (existing.regularFile) {
    if (int error = fs.fchmod(fd, existing.mode)) return abandon(WriteStep::KeepMode, error);
  }
  std::string_view rest = content;
  while (!rest.empty()) {
    std::size_t written = 0;
    int error = retried([&] { return fs.write(fd, rest, written); });
    if (error != 0) return abandon(WriteStep::Write, error);
    if (written == 0) return abandon(WriteStep::Write, ENOSPC);
    rest.remove_prefix(written);
  }
  if (int error = retried([&] { return fs.fsync(fd); })) return abandon(WriteStep::Sync, error);
  fileOpen = false;
  // After an interrupted close the descriptor is gone all the same.
  if (int error = fs.close(fd); error != 0 && error != EINTR) {
    return abandon(WriteStep::Close, error);
  }
  if (int error = fs.rename(temporary, name)) return abandon(WriteStep::Rename, error);
  console::emergency::clearTemporaryFile();

  // The new file is in place; syncing the directory makes the rename last.
  // A directory that cannot be synced (EINVAL) is taken as it is.
  int syncError = retried([&] { return fs.fsync(directory); });
  int closeError = fs.close(directory);
  if (syncError != 0 && syncError != EINVAL) {
    return WriteFailure{WriteStep::SyncDirectory, syncError};
  }
  if (closeError != 0 && closeError != EINTR) {
    return WriteFailure{WriteStep::CloseDirectory, closeError};
  }
  return std::nullopt;
}

}  // namespace forms
