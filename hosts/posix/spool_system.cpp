#include "hosts/posix/spool_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "hosts/posix/file_system.hpp"

namespace hosts::posix {

namespace {

using forms::FileError;

constexpr mode_t kLogMode = 0644;
constexpr std::string_view kApplicationExtension = ".APP";
constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S %z";
constexpr std::size_t kTimeLength = 64;

bool isApplication(std::string_view name) {
  return name.size() > kApplicationExtension.size() && name.ends_with(kApplicationExtension);
}

#if defined(RENAME_NOREPLACE)
// Errors by which a file system says it keeps no hard links.
bool noHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}
#endif

class PosixSpoolSystem final : public forms::SpoolSystem {
 public:
  FileError publish(const std::string& from, const std::string& to) override {
    if (::link(from.c_str(), to.c_str()) == 0) {
      // Saved under its name; the temporary name only goes.
      ::unlink(from.c_str());
      return FileError::None;
    }
    const int error = errno;
#if defined(RENAME_NOREPLACE)
    if (noHardLinks(error)) {
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return FileError::None;
      }
      return fileError(errno);
    }
#endif
    return fileError(error);
  }

  FileError append(const std::string& name, std::string_view line) override {
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLogMode);
    if (fd < 0) return fileError(errno);
    // One write: with O_APPEND the line lands whole at the end, whatever
    // other sessions append meanwhile.
    ssize_t n = 0;
    do n = ::write(fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    const FileError error = n == static_cast<ssize_t>(line.size()) ? FileError::None
                            : n < 0                                ? fileError(errno)
                                                                   : FileError::NoSpace;
    ::close(fd);
    return error;
  }

  FileError usage(forms::SpoolUsage& usage) override {
    usage = {};
    DIR* directory = ::opendir(".");
    if (directory == nullptr) return fileError(errno);
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      const bool application = isApplication(name);
      if (!application && name != forms::kSpoolLogName) continue;
      struct stat status {};
      if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(status.st_mode)) {
        continue;
      }
      if (application) ++usage.files;
      usage.bytes += static_cast<std::uint64_t>(status.st_size);
    }
    ::closedir(directory);
    struct statvfs medium {};
    if (::statvfs(".", &medium) != 0) return fileError(errno);
    usage.freeBytes = static_cast<std::uint64_t>(medium.f_bavail) * medium.f_frsize;
    return FileError::None;
  }

  std::string localTime() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::array<char, kTimeLength> text{};
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(text.data(), text.size(), kTimeFormat, &local) == 0) {
      return "-";
    }
    return text.data();
  }
};

}  // namespace

forms::SpoolSystem& spoolSystem() {
  static PosixSpoolSystem spool;
  return spool;
}

}  // namespace hosts::posix
