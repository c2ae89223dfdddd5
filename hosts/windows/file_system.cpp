#include "hosts/windows/file_system.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hosts/windows/emergency.hpp"

namespace hosts::windows {
namespace {

using forms::Entry;
using forms::EntryKind;
using forms::FileError;
using forms::FileHandle;

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct ErrorRow {
  DWORD error;
  FileError meaning;
};
// Any error not listed is FileError::Other.
constexpr std::array<ErrorRow, 31> kErrors{{
    {ERROR_FILE_EXISTS, FileError::Exists},
    {ERROR_ALREADY_EXISTS, FileError::Exists},
    {ERROR_PATH_NOT_FOUND, FileError::NotFound},
    {ERROR_FILE_NOT_FOUND, FileError::NotFound},
    {ERROR_DIRECTORY, FileError::NotFound},  // the current directory is gone
    {ERROR_ACCESS_DENIED, FileError::AccessDenied},
    {ERROR_INVALID_ACCESS, FileError::AccessDenied},
    {ERROR_DELETE_PENDING, FileError::AccessDenied},
    {ERROR_DISK_FULL, FileError::NoSpace},
    {ERROR_HANDLE_DISK_FULL, FileError::NoSpace},
    {kDiskQuotaExceeded, FileError::NoSpace},
    {ERROR_TOO_MANY_OPEN_FILES, FileError::TooManyOpen},
    {ERROR_CANNOT_MAKE, FileError::TooManyOpen},  // the directory takes no further entry
    {ERROR_WRITE_PROTECT, FileError::WriteProtected},
    {ERROR_SHARING_VIOLATION, FileError::Busy},
    {ERROR_LOCK_VIOLATION, FileError::Busy},
    {ERROR_NOT_READY, FileError::NotReady},
    {ERROR_UNRECOGNIZED_MEDIA, FileError::MediaError},
    {ERROR_NOT_DOS_DISK, FileError::MediaError},
    {ERROR_WRONG_DISK, FileError::MediaError},
    {ERROR_INVALID_DRIVE, FileError::DeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, FileError::DeviceUnavailable},
    {ERROR_BAD_UNIT, FileError::DeviceUnavailable},
    {ERROR_CRC, FileError::DeviceError},
    {ERROR_SECTOR_NOT_FOUND, FileError::DeviceError},
    {ERROR_WRITE_FAULT, FileError::DeviceError},
    {ERROR_READ_FAULT, FileError::DeviceError},
    {ERROR_GEN_FAILURE, FileError::DeviceError},
    {ERROR_INVALID_NAME, FileError::BadName},
    {ERROR_FILENAME_EXCED_RANGE, FileError::BadName},
    {ERROR_NO_UNICODE_TRANSLATION, FileError::BadName},
}};

constexpr wchar_t kCurrentDirectory[] = L".";
// The directory is opened with the right to add entries where it can be,
// since only a handle with write access can be flushed.
constexpr DWORD kDirectoryFlushAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another process may hold the just-closed temporary file or the file it
// replaces for a moment (antivirus, the search indexer, a sync client),
// which the rename reports as a sharing violation or access denied. It is
// tried again after growing pauses, for at most this long in all.
constexpr DWORD kRenameRetryMs = 2000;
constexpr DWORD kFirstRetryPauseMs = 1;
constexpr DWORD kLongestRetryPauseMs = 100;

// A refusal that the writer must report rather than take for the
// directory's (which temporaryPossible has judged already): the writer
// reports it as the access error it is, and does not write in place.
constexpr FileError kRefusedDespiteDirectory = FileError::Other;
// The attributes a file that replaces another takes over from it; the
// read-only one never comes this far (the writer refuses such a file).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kLargestWrite = std::numeric_limits<DWORD>::max();

FileError lastError() {
  return fileError(GetLastError());
}

HANDLE win32Handle(FileHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

FileHandle handleOf(HANDLE h) {
  return static_cast<FileHandle>(reinterpret_cast<std::uintptr_t>(h));
}

FileError opened(HANDLE h, FileHandle& handle) {
  if (h == INVALID_HANDLE_VALUE) return lastError();
  handle = handleOf(h);
  return FileError::None;
}

FileError result(BOOL succeeded) {
  return succeeded ? FileError::None : lastError();
}

// Whether another process has the file open without letting it be
// replaced, which a rename over it reports as access denied.
bool heldByAnother(const std::wstring& name) {
  HANDLE probe = CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool mayPassSoon(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

enum class Verdict { Allowed, Refused, Unknown };

// Whether the current directory's ACL lets this process's user create a
// file in it, as the system would judge an open that creates one.
Verdict directoryTakesNewFiles() {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(kCurrentDirectory, kParts, nullptr, 0, &needed);
  if (needed == 0) return Verdict::Unknown;
  std::vector<std::uint8_t> descriptor(needed);
  if (!GetFileSecurityW(kCurrentDirectory, kParts, descriptor.data(), needed, &needed)) {
    return Verdict::Unknown;
  }
  HANDLE process = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process)) {
    return Verdict::Unknown;
  }
  // AccessCheck judges an impersonation token only.
  HANDLE token = nullptr;
  const BOOL duplicated = DuplicateToken(process, SecurityImpersonation, &token);
  CloseHandle(process);
  if (!duplicated) return Verdict::Unknown;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                          FILE_ALL_ACCESS};
  DWORD wanted = FILE_ADD_FILE;
  MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privilegesSize = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const BOOL checked = AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges,
                                   &privilegesSize, &granted, &allowed);
  CloseHandle(token);
  if (!checked) return Verdict::Unknown;
  return allowed ? Verdict::Allowed : Verdict::Refused;
}

class WindowsFileSystem final : public forms::FileSystem {
 public:
  FileError inspect(const std::string& name, Entry& entry) override {
    entry = {};
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide) return FileError::BadName;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? FileError::None : fileError(error);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.kind = EntryKind::Link;  // a symbolic link or a junction: replaced, not followed
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = EntryKind::Directory;
    } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      entry.kind = EntryKind::Other;
    } else {
      entry.kind = EntryKind::File;
      entry.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
      entry.permissions = attributes & kKeptAttributes;
    }
    return FileError::None;
  }

  // A directory whose ACL refuses new files is written in place, where the
  // user may still write the file itself. Where its ACL cannot be read,
  // trying tells: the writer falls back when the creation is refused.
  bool temporaryPossible(const std::string&) override {
    return directoryTakesNewFiles() != Verdict::Refused;
  }

  FileError openInPlace(const std::string& name, const Entry& inspected,
                        FileHandle& file) override {
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide) return FileError::BadName;
    // Opened as it is, not emptied: CREATE_ALWAYS would refuse a hidden or
    // system file, and would drop its attributes. A file that was found is
    // not made again if it has gone meanwhile.
    const DWORD disposition = inspected.kind == EntryKind::None ? CREATE_NEW : OPEN_EXISTING;
    HANDLE h = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    if (GetFileType(h) != FILE_TYPE_DISK) {  // a pipe or a device swapped in
      CloseHandle(h);
      return FileError::AccessDenied;
    }
    file = handleOf(h);
    return FileError::None;
  }

  // Windows has no limit of the process's own on a file's size.
  FileError sizeAllowed(std::uint64_t) override { return FileError::None; }

  FileError reserve(FileHandle file, std::uint64_t size) override {
    LARGE_INTEGER current{};
    if (!GetFileSizeEx(win32Handle(file), &current)) return lastError();
    if (size <= static_cast<std::uint64_t>(current.QuadPart)) return FileError::None;
    // Allocating the blocks changes no byte and not the end of the file.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(win32Handle(file), FileAllocationInfo, &allocation,
                                   sizeof allocation)) {
      return FileError::None;
    }
    const FileError error = lastError();
    // A medium that allocates nothing ahead: the writes tell.
    return error == FileError::NoSpace ? error : FileError::None;
  }

  FileError truncate(FileHandle file, std::uint64_t size) override {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(win32Handle(file), position, nullptr, FILE_BEGIN)) return lastError();
    return result(SetEndOfFile(win32Handle(file)));
  }

  // The console's close and logoff events are not held back: Windows ends
  // the process a few seconds after them whatever the handler does.
  void holdEndings(bool) override {}

  FileError openDirectory(FileHandle& directory) override {
    // Opening the directory tells a current directory that has gone away.
    HANDLE h = CreateFileW(kCurrentDirectory, kDirectoryFlushAccess, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      h = CreateFileW(kCurrentDirectory, FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    return opened(h, directory);
  }

  FileError createNew(const std::string& name, const Entry&, FileHandle& file) override {
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide) return FileError::BadName;
    // Shared for deletion only, so that an emergency way out can remove the
    // file while it is still open.
    HANDLE h = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
        directoryTakesNewFiles() == Verdict::Allowed) {
      return kRefusedDespiteDirectory;  // not the ACL: another rule or program refuses
    }
    return opened(h, file);
  }

  FileError setPermissions(FileHandle file, std::uint32_t permissions) override {
    if (permissions == 0) return FileError::None;
    FILE_BASIC_INFO info{};  // times of zero stay as they are
    info.FileAttributes = permissions;
    return result(SetFileInformationByHandle(win32Handle(file), FileBasicInfo, &info, sizeof info));
  }

  // A replacing file takes the directory's inherited access rules, as a
  // file saved by most Windows programs does.
  FileError keepOwner(FileHandle, const std::string&) override { return FileError::None; }

  FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
    DWORD done = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestWrite));
    const BOOL succeeded = WriteFile(win32Handle(file), bytes.data(), size, &done, nullptr);
    written = done;
    return result(succeeded);
  }

  FileError flush(FileHandle file) override { return result(FlushFileBuffers(win32Handle(file))); }

  FileError close(FileHandle handle) override { return result(CloseHandle(win32Handle(handle))); }

  FileError replace(const std::string& from, const std::string& to) override {
    const std::optional<std::wstring> wideFrom = wideName(from);
    const std::optional<std::wstring> wideTo = wideName(to);
    if (!wideFrom || !wideTo) return FileError::BadName;
    // The CRT's rename() fails whenever `to` exists.
    const DWORD error = moveFile(*wideFrom, *wideTo, MOVEFILE_REPLACE_EXISTING);
    if (error == ERROR_SUCCESS) return FileError::None;
    if (error != ERROR_ACCESS_DENIED) return fileError(error);
    if (heldByAnother(*wideTo) || heldByAnother(*wideFrom)) return FileError::Busy;
    return kRefusedDespiteDirectory;
  }

  FileError remove(const std::string& name) override {
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide) return FileError::BadName;
    return result(DeleteFileW(wide->c_str()));
  }

  // Writes the directory's entries, the rename among them, where the file
  // system flushes a directory (NTFS does, given a handle with write access).
  FileError flushDirectory(FileHandle directory) override {
    return result(FlushFileBuffers(win32Handle(directory)));
  }

  // The control handler and the crash filter remove the temporary file
  // while it is guarded.
  std::string guardTemporary(const std::function<std::string()>& create) override {
    return emergency::guardTemporary(create);
  }
  void releaseTemporary() override { emergency::releaseTemporary(); }
};

}  // namespace

DWORD moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) {
  // MOVEFILE_WRITE_THROUGH only matters where the move copies to another
  // volume; within one, the flushed file and directory make it last.
  const DWORD started = GetTickCount();
  DWORD pause = kFirstRetryPauseMs;
  for (;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
      return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    const DWORD elapsed = GetTickCount() - started;
    if (!mayPassSoon(error) || elapsed >= kRenameRetryMs) return error;
    Sleep(std::min(pause, kRenameRetryMs - elapsed));
    pause = std::min(pause * 2, kLongestRetryPauseMs);
  }
}

forms::FileSystem& fileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

FileError fileError(DWORD error) {
  for (const ErrorRow& row : kErrors) {
    if (row.error == error) return row.meaning;
  }
  return FileError::Other;
}

std::optional<std::wstring> wideName(const std::string& name) {
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), needed);
  return wide;
}

}  // namespace hosts::windows
