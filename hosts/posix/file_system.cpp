#include "hosts/posix/file_system.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Linux keeps the append-only and immutable attributes of a file out of
// struct stat; they are read with an ioctl where the system has it.
#if defined(__linux__) && __has_include(<linux/fs.h>)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

// Linux keeps a file's access list (POSIX.1e ACL) in an extended
// attribute, which is copied as it is; libacl is not needed for that.
#if defined(__linux__) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define APPGEN_ACL_XATTR 1
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hosts/posix/emergency.hpp"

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
constexpr std::array<ErrorRow, 20> kErrors{{
    {EINTR, FileError::Interrupted},
    {EEXIST, FileError::Exists},
    {ENOENT, FileError::NotFound},  // the current directory was removed
    {EACCES, FileError::AccessDenied},
    {EPERM, FileError::AccessDenied},
    {EISDIR, FileError::AccessDenied},
    {ENOSPC, FileError::NoSpace},
    {EDQUOT, FileError::NoSpace},
    {EFBIG, FileError::NoSpace},  // the limit on a file's size (ulimit -f)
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

constexpr mode_t kNewFileMode = 0666;   // less the umask
constexpr off_t kStatBlockBytes = 512;  // the unit of st_blocks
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

// Whether the user of this process may write the file. Root may write
// every file, so for root a file is read-only when nobody has a write bit.
// For anyone else the system's own access check answers, with the effective
// ids, ACLs included; a refusal for another reason than permission (a
// read-only medium) is left to the write to report.
bool userMayWrite(const std::string& name, const struct stat& status) {
  if (geteuid() == 0) return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM;
}

// Whether the entries of the directory `status` describes can never be
// renamed or removed (the append-only and immutable attributes).
bool entriesFixed([[maybe_unused]] int directory, [[maybe_unused]] const struct stat& status) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int flags = 0;
  // A file system without these attributes refuses the ioctl: nothing is fixed.
  if (ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0) {
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  }
#endif
#if defined(UF_APPEND) && defined(SF_APPEND) && defined(UF_IMMUTABLE) && defined(SF_IMMUTABLE)
  return (status.st_flags & (UF_APPEND | SF_APPEND | UF_IMMUTABLE | SF_IMMUTABLE)) != 0;
#else
  return false;
#endif
}

// Gives the open file `fd` the access list of the file `name`, or none when
// that has none (the new file may have taken one from the directory's
// default list). A file system without access lists has nothing to copy.
FileError copyAccessList([[maybe_unused]] const std::string& name, [[maybe_unused]] int fd) {
#if defined(APPGEN_ACL_XATTR)
  constexpr const char* kAccessList = "system.posix_acl_access";
  const ssize_t size = ::lgetxattr(name.c_str(), kAccessList, nullptr, 0);
  if (size < 0) {
    if (errno != ENODATA) return FileError::None;  // no access lists here
    if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
      return errno == EPERM ? FileError::AccessDenied : lastError();
    }
    return FileError::None;
  }
  std::vector<char> list(static_cast<std::size_t>(size));
  const ssize_t got = ::lgetxattr(name.c_str(), kAccessList, list.data(), list.size());
  if (got < 0) return lastError();
  if (::fsetxattr(fd, kAccessList, list.data(), static_cast<std::size_t>(got), 0) != 0) {
    return errno == EPERM ? FileError::AccessDenied : lastError();
  }
#endif
  return FileError::None;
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
      entry.writable = userMayWrite(name, status);
      entry.permissions = status.st_mode & kPermissionBits;
      entry.volume = static_cast<std::uint64_t>(status.st_dev);
      entry.identity = static_cast<std::uint64_t>(status.st_ino);
    } else {
      entry.kind = EntryKind::Other;
    }
    return FileError::None;
  }

  bool temporaryPossible(const std::string& name) override {
    // Making, renaming and removing entries all need write and search
    // permission on the directory.
    if (faccessat(AT_FDCWD, kCurrentDirectory, W_OK | X_OK, AT_EACCESS) != 0) return false;
    const int directory = ::open(kCurrentDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return true;  // cannot tell
    // A directory that cannot be looked at stays all zero: nothing fixed,
    // not sticky.
    struct stat status {};
    const bool fixed = ::fstat(directory, &status) == 0 && entriesFixed(directory, status);
    ::close(directory);
    if (fixed) return false;
    // In a sticky directory only the owner of an entry (or of the
    // directory, or root) may rename over it.
    struct stat target {};
    if ((status.st_mode & S_ISVTX) != 0 && ::lstat(name.c_str(), &target) == 0) {
      const uid_t user = geteuid();
      return user == 0 || target.st_uid == user || status.st_uid == user;
    }
    return true;
  }

  FileError openInPlace(const std::string& name, const Entry& inspected,
                        FileHandle& file) override {
    // Without O_CREAT where a file was found: if it has gone meanwhile,
    // nothing else is made in its place. O_NONBLOCK: a FIFO swapped in
    // must not hold the open until a reader comes.
    const bool fresh = inspected.kind == EntryKind::None;
    const int fd =
        ::open(name.c_str(),
               O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_CREAT | O_EXCL : 0),
               kNewFileMode);
    if (fd < 0) {
      // A FIFO or socket with nobody at the other end: not the file.
      return errno == ENXIO ? FileError::AccessDenied : lastError();
    }
    struct stat status {};
    const bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      (fresh || (static_cast<std::uint64_t>(status.st_dev) == inspected.volume &&
                                 static_cast<std::uint64_t>(status.st_ino) == inspected.identity));
    const int flags = same ? ::fcntl(fd, F_GETFL) : -1;
    if (!same || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return FileError::AccessDenied;
    }
    file = handleOf(fd);
    return FileError::None;
  }

  FileError sizeAllowed(std::uint64_t size) override {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return FileError::None;
    }
    return size > static_cast<std::uint64_t>(limit.rlim_cur) ? FileError::NoSpace : FileError::None;
  }

  FileError reserve(FileHandle file, std::uint64_t size) override {
    const int fd = descriptor(file);
    struct stat before {};
    if (size == 0 || ::fstat(fd, &before) != 0) return FileError::None;
    const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error == 0) return FileError::None;
    if (error == EINTR) return FileError::Interrupted;
    if (error == ENOSPC || error == EFBIG || error == EDQUOT) {
      // Whatever was reserved before it gave up goes again.
      struct stat after {};
      if (::fstat(fd, &after) == 0 && after.st_size != before.st_size) {
        if (::ftruncate(fd, before.st_size) != 0) {
        }
      }
      return FileError::NoSpace;
    }
    // A file system that reserves nothing (EOPNOTSUPP, or the library's own
    // way, which needs to read the file): the free blocks are counted.
    struct statvfs medium {};
    if (::fstatvfs(fd, &medium) != 0 || medium.f_frsize == 0) return FileError::None;
    const std::uint64_t block = medium.f_frsize;
    const std::uint64_t wanted = (size + block - 1) / block * block;
    const std::uint64_t held = static_cast<std::uint64_t>(before.st_blocks) * kStatBlockBytes;
    if (wanted <= held) return FileError::None;
    const std::uint64_t free = (geteuid() == 0 ? medium.f_bfree : medium.f_bavail) * block;
    return wanted - held > free ? FileError::NoSpace : FileError::None;
  }

  FileError truncate(FileHandle file, std::uint64_t size) override {
    return result(::ftruncate(descriptor(file), static_cast<off_t>(size)));
  }

  void holdEndings(bool held) override {
    if (held) {
      const sigset_t endings = emergency::endingSignals();
      ::sigprocmask(SIG_BLOCK, &endings, &beforeHold_);
    } else {
      ::sigprocmask(SIG_SETMASK, &beforeHold_, nullptr);
    }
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

  FileError keepOwner(FileHandle file, const std::string& name) override {
    const int fd = descriptor(file);
    struct stat earlier {};
    struct stat made {};
    if (::lstat(name.c_str(), &earlier) != 0 || ::fstat(fd, &made) != 0) return lastError();
    if ((earlier.st_uid != made.st_uid || earlier.st_gid != made.st_gid) &&
        ::fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
      return errno == EPERM ? FileError::AccessDenied : lastError();
    }
    return copyAccessList(name, fd);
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

  // The signal handlers remove the temporary file while it is guarded.
  std::string guardTemporary(const std::function<std::string()>& create) override {
    return emergency::guardTemporary(create);
  }
  void releaseTemporary() override { emergency::releaseTemporary(); }

 private:
  sigset_t beforeHold_{};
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
