/*
 * Carries out the spool's file work in the process's current directory: moving a finished file to
 * its final name, adding a line to a log, measuring what the spool holds and stamping the time.
 * enterDirectory has to succeed first, because usage lists "*" and asks for the free space of ".",
 * whatever directory that is. The file operations turn Windows error codes into forms::FileError
 * through fileError, and the one shared spool object keeps no state between calls.
 */
#include "hosts/windows/spool_system.hpp"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <string_view>

#include "hosts/windows/file_system.hpp"

namespace hosts::windows {
namespace {

using forms::FileError;

constexpr std::wstring_view kApplicationExtension = L".APP";
constexpr wchar_t kEveryEntry[] = L"*";
constexpr wchar_t kCurrentDirectory[] = L".";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kTimeLength = 64;
constexpr int kMinutesAnHour = 60;
constexpr unsigned kHighWordShift = 32;
constexpr std::string_view kNoTime = "-";
constexpr std::size_t kLongestMessage = 512;

// Windows compares names without case: "ab-zph.app" is an application too.
bool isApplication(std::wstring_view name) {
  // A name must be longer than the extension, so ".APP" alone is no application; this also keeps
  // the subtraction below from wrapping round. "A.APP" has 5 characters, and its end starts at 5 -
  // 4 = 1.
  if (name.size() <= kApplicationExtension.size()) return false;
  const std::wstring_view end = name.substr(name.size() - kApplicationExtension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (std::towupper(end[i]) != kApplicationExtension[i]) return false;
  }
  return true;
}

bool isLog(std::wstring_view name) {
  const std::optional<std::wstring> log = wideName(std::string(forms::kSpoolLogName));
  return log && CompareStringOrdinal(name.data(), static_cast<int>(name.size()), log->data(),
                                     static_cast<int>(log->size()), TRUE) == CSTR_EQUAL;
}

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
// High 1 and low 5 give 4294967301 bytes.
std::uint64_t sizeOf(const WIN32_FIND_DATAW& found) {
  return (static_cast<std::uint64_t>(found.nFileSizeHigh) << kHighWordShift) | found.nFileSizeLow;
}

class WindowsSpoolSystem final : public forms::SpoolSystem {
 public:
  FileError publish(const std::string& from, const std::string& to) override {
    const std::optional<std::wstring> wideFrom = wideName(from);
    const std::optional<std::wstring> wideTo = wideName(to);
    if (!wideFrom || !wideTo) return FileError::BadName;
    // Without MOVEFILE_REPLACE_EXISTING a taken name is ERROR_ALREADY_EXISTS
    // (Exists), and the store tries the next name.
    const DWORD error = moveFile(*wideFrom, *wideTo, 0);
    return error == ERROR_SUCCESS ? FileError::None : fileError(error);
  }

  FileError append(const std::string& name, std::string_view line) override {
    const std::optional<std::wstring> wide = wideName(name);
    if (!wide) return FileError::BadName;
    // Opened for appending only: each write lands whole at the end of the
    // file, whatever other sessions append meanwhile. A link in its place
    // is not followed.
    HANDLE h = CreateFileW(wide->c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fileError(GetLastError());
    FileError error = FileError::None;
    DWORD written = 0;
    // A name can also open a device, which is refused before anything is written to it.
    if (GetFileType(h) != FILE_TYPE_DISK) {
      error = FileError::AccessDenied;
    } else if (!WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
      error = fileError(GetLastError());
    } else if (written != line.size()) {
      // WriteFile succeeded but took only part of the line, which is reported as a full disk.
      error = FileError::NoSpace;
    }
    CloseHandle(h);
    return error;
  }

  FileError usage(forms::SpoolUsage& usage) override {
    usage = {};
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(kEveryEntry, &found);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Nothing found is an empty spool: the counts stay zero and the free space is still asked
      // for.
      if (error != ERROR_FILE_NOT_FOUND) return fileError(error);
    } else {
      do {
        // Only plain files count: no directory, link or junction.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_DEVICE)) != 0) {
          // In a do-while this jumps to the condition, so the next entry is still fetched.
          continue;
        }
        const std::wstring_view name = found.cFileName;
        const bool application = isApplication(name);
        if (!application && !isLog(name)) continue;
        // The log takes up bytes but is not counted as a file: two applications of 700 bytes and a
        // log of 300 give files 2 and bytes 1700.
        if (application) ++usage.files;
        usage.bytes += sizeOf(found);
      } while (FindNextFileW(search, &found));
      // Read before FindClose can change it. The loop also ends when the listing fails, and only
      // ERROR_NO_MORE_FILES shows that the counts are complete.
      const DWORD error = GetLastError();
      FindClose(search);
      if (error != ERROR_NO_MORE_FILES) return fileError(error);
    }
    ULARGE_INTEGER available{};
    // The first figure is what the calling user may still use, which a disk quota can make smaller
    // than the volume's free space.
    if (!GetDiskFreeSpaceExW(kCurrentDirectory, &available, nullptr, nullptr)) {
      return fileError(GetLastError());
    }
    usage.freeBytes = available.QuadPart;
    return FileError::None;
  }

  std::string localTime() override {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = GetTimeZoneInformation(&zone);
    if (which == TIME_ZONE_ID_INVALID) return std::string(kNoTime);
    // The bias is what is added to local time to give UTC, in minutes.
    LONG bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    // Bias -60 with DaylightBias -60 sums to -120, so the offset is 120 minutes, written +0200.
    // The sign is printed separately, so hours and minutes are split from the magnitude: -210
    // becomes -0330.
    const LONG offset = -bias;
    const LONG magnitude = offset < 0 ? -offset : offset;
    std::array<char, kTimeLength> text{};
    const int length = std::snprintf(
        text.data(), text.size(), "%04u-%02u-%02u %02u:%02u:%02u %c%02ld%02ld", local.wYear,
        local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, offset < 0 ? '-' : '+',
        magnitude / kMinutesAnHour, magnitude % kMinutesAnHour);
    if (length <= 0) return std::string(kNoTime);
    return text.data();
  }
};

}  // namespace

forms::SpoolSystem& spoolSystem() {
  static WindowsSpoolSystem spool;
  return spool;
}

bool enterDirectory(const std::string& path, std::string& why) {
  if (SetCurrentDirectoryA(path.c_str())) return true;
  // Saved at once, because FormatMessageA can overwrite the last error.
  const DWORD error = GetLastError();
  std::array<char, kLongestMessage> text{};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  // The system's message ends with a full stop and a line end.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    --length;
  }
  // The bare number stands in when the system has no text for the code or trimming left nothing.
  why = length > 0 ? std::string(text.data(), length) : "Windows error " + std::to_string(error);
  return false;
}

}  // namespace hosts::windows
