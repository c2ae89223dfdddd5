// The writer's replacement of a file on the Windows file system: a new
// file, a replaced one with no tail of the old content, the names beyond
// ASCII, what is refused, each call failing in turn, and the one table of
// error codes.
#include "hosts/windows/file_system.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "file_content.hpp"
#include "forms/application_file.hpp"
#include "forms/file_writer.hpp"
#include "support/pass_through_file_system.hpp"

namespace {

using forms::FileError;
using forms::WriteStep;
using hosts::windows::fileError;
using hosts::windows::fileSystem;
using testing_support::fileContent;

constexpr const char* kName = "AB-ZPH.APP";
constexpr const wchar_t* kWideName = L"AB-ZPH.APP";
const std::string kEarlier = "earlier content, longer than the new one\r\n";
const std::string kContent = "      \xda new\r\n";

// A fresh directory under the temporary directory, the current one while
// the test runs.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    for (unsigned attempt = GetTickCount(); path_.empty(); ++attempt) {
      std::wstring candidate = std::wstring(base) + L"appgen-test-" + std::to_wstring(attempt);
      if (CreateDirectoryW(candidate.c_str(), nullptr))
        path_ = candidate;
      else if (GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("no scratch directory");
    }
    previous_.resize(MAX_PATH);
    previous_.resize(GetCurrentDirectoryW(MAX_PATH, previous_.data()));
    if (!SetCurrentDirectoryW(path_.c_str())) throw std::runtime_error("cannot enter it");
  }
  ~ScratchDirectory() {
    SetCurrentDirectoryW(previous_.c_str());
    for (const std::wstring& name : names()) {
      const std::wstring path = path_ + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::vector<std::wstring> names() const {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") found.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
  }

 private:
  std::wstring path_;
  std::wstring previous_;
};

void writeEarlier(const wchar_t* name) {
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, kEarlier.data(), static_cast<DWORD>(kEarlier.size()), &written, nullptr);
  CloseHandle(file);
}

int reportOf(const std::optional<forms::WriteFailure>& failure) {
  return failure ? forms::fileErrorReport(*failure).number : 0;
}

TEST(WindowsFileSystem, ANewFileIsWrittenAndALaterOneReplacesItWhole) {
  ScratchDirectory dir;
  EXPECT_EQ(forms::replaceFile(fileSystem(), kName, kEarlier), std::nullopt);
  EXPECT_EQ(fileContent(kWideName), kEarlier);
  EXPECT_EQ(forms::replaceFile(fileSystem(), kName, kContent), std::nullopt);
  EXPECT_EQ(fileContent(kWideName), kContent);
  EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
}

TEST(WindowsFileSystem, NamesWithLettersBeyondAsciiAreCreatedUnderTheirWideNames) {
  struct Case {
    std::string cp437;
    std::wstring wide;
  };
  const std::vector<Case> cases{
      {"\x80\x82-ZPH.APP", L"\u00C7\u00E9-ZPH.APP"},  // Çé
      {"\xA4"
       "A-ZPH.APP",
       L"\u00F1A-ZPH.APP"},                 // ñ
      {"\xE1-ZPH.APP", L"\u00DF-ZPH.APP"},  // ß
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    EXPECT_EQ(forms::replaceFile(fileSystem(), forms::hostFileName(c.cp437), kContent),
              std::nullopt);
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{c.wide});
    EXPECT_EQ(fileContent(c.wide.c_str()), kContent);
  }
}

TEST(WindowsFileSystem, AReadOnlyFileOrADirectoryOfTheNameIsRefusedAndStaysAsItWas) {
  {
    ScratchDirectory dir;
    writeEarlier(kWideName);
    ASSERT_TRUE(SetFileAttributesW(kWideName, FILE_ATTRIBUTE_READONLY));
    const auto failure = forms::replaceFile(fileSystem(), kName, kContent);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, FileError::AccessDenied);
    EXPECT_EQ(reportOf(failure), 75);
    EXPECT_EQ(fileContent(kWideName), kEarlier);
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
  }
  {
    ScratchDirectory dir;
    ASSERT_TRUE(CreateDirectoryW(kWideName, nullptr));
    const auto failure = forms::replaceFile(fileSystem(), kName, kContent);
    EXPECT_EQ(reportOf(failure), 75);
    EXPECT_EQ(GetFileAttributesW(kWideName) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
  }
}

// The file's identity on its volume: the same after a write in place,
// another after a rename over it.
ULONGLONG fileIdentity(const wchar_t* name) {
  HANDLE h = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!known) throw std::runtime_error("cannot tell the file's identity");
  return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Gives the current directory an ACL that lets everyone read and enter it
// and, with `addFiles`, add files to it.
void setDirectoryAcl(bool addFiles) {
  constexpr DWORD kReadAndEnter = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE | DELETE;
  const DWORD access = addFiles ? kReadAndEnter | FILE_ADD_FILE | FILE_WRITE_ATTRIBUTES
                                : kReadAndEnter | FILE_WRITE_ATTRIBUTES;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    throw std::runtime_error("no SID for everyone");
  }
  std::vector<std::uint8_t> aclBytes(256);
  auto* acl = reinterpret_cast<PACL>(aclBytes.data());
  const bool made = InitializeAcl(acl, static_cast<DWORD>(aclBytes.size()), ACL_REVISION) &&
                    AddAccessAllowedAce(acl, ACL_REVISION, access, everyone);
  SECURITY_DESCRIPTOR descriptor{};
  const bool set = made &&
                   InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                   SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
                   SetFileSecurityW(L".", DACL_SECURITY_INFORMATION, &descriptor);
  FreeSid(everyone);
  if (!set) throw std::runtime_error("cannot set the directory's ACL");
}

TEST(WindowsFileSystem, OnlyADirectoryWhoseAclRefusesNewFilesIsWrittenInPlace) {
  struct Case {
    bool addFiles;
    bool inPlace;
  };
  const std::vector<Case> cases{{true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addFiles);
    ScratchDirectory dir;
    writeEarlier(kWideName);
    const ULONGLONG before = fileIdentity(kWideName);
    setDirectoryAcl(c.addFiles);
    EXPECT_EQ(fileSystem().temporaryPossible(kName), !c.inPlace);
    EXPECT_EQ(forms::replaceFile(fileSystem(), kName, kContent), std::nullopt);
    setDirectoryAcl(true);
    EXPECT_EQ(fileContent(kWideName), kContent);
    EXPECT_EQ(fileIdentity(kWideName) == before, c.inPlace);
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
  }
}

// The real file system, for test file systems that change one of its calls.
using Forwarding = testing_support::PassThroughFileSystem;

// The real file system, with another "process" (a handle of this test's,
// opened without sharing) holding the target or the just-closed temporary
// file when the rename comes, and letting go after `holdMs`.
class HeldAtRename final : public Forwarding {
 public:
  enum class Held { Target, Temporary };
  HeldAtRename(Held held, DWORD holdMs) : held_(held), holdMs_(holdMs) {}

  FileError replace(const std::string& from, const std::string& to) override {
    const std::string& name = held_ == Held::Target ? to : from;
    const std::wstring wide(name.begin(), name.end());  // ASCII
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold the file");
    std::thread release([h, ms = holdMs_] {
      Sleep(ms);
      CloseHandle(h);
    });
    const FileError error = Forwarding::replace(from, to);
    release.join();
    return error;
  }

 private:
  Held held_;
  DWORD holdMs_;
};

TEST(WindowsFileSystem, ARenameWaitsForAFileHeldForAMomentAndGivesUpOnOneHeldLonger) {
  using Held = HeldAtRename::Held;
  struct Case {
    Held held;
    DWORD holdMs;
    bool replaced;
  };
  const std::vector<Case> cases{
      {Held::Target, 300, true},     // an indexer that reads the file just replaced
      {Held::Temporary, 300, true},  // an antivirus that scans the file just closed
      {Held::Target, 3500, false},   // a program that keeps it open: "Permission denied"
      {Held::Temporary, 3500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.held));
    SCOPED_TRACE(c.holdMs);
    ScratchDirectory dir;
    writeEarlier(kWideName);
    HeldAtRename fs(c.held, c.holdMs);
    const auto failure = forms::replaceFile(fs, kName, kContent);
    if (c.replaced) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(fileContent(kWideName), kContent);
    } else {
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->step, WriteStep::Rename);
      EXPECT_EQ(reportOf(failure), 70);
      EXPECT_EQ(fileContent(kWideName), kEarlier);
    }
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
  }
}

// The real file system, except that nothing stands under any name as far
// as the writer can tell: it goes on to the rename over what is there.
class SeesNothing final : public Forwarding {
 public:
  FileError inspect(const std::string&, forms::Entry& entry) override {
    entry = {};
    return FileError::None;
  }
};

// A rename that the file system refuses for good, not for a moment and not
// because another holds the file (here: the name is a directory), in a
// directory that takes new files: reported, and nothing written in place.
TEST(WindowsFileSystem, ARenameRefusedOutrightIsReportedAndNothingIsWrittenInPlace) {
  ScratchDirectory dir;
  ASSERT_TRUE(CreateDirectoryW(kWideName, nullptr));
  SeesNothing fs;
  const auto failure = forms::replaceFile(fs, kName, kContent);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->step, WriteStep::Rename);
  EXPECT_EQ(reportOf(failure), 75);
  EXPECT_NE(GetFileAttributesW(kWideName) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
}

// The real file system with one of its calls failing with a Windows error
// code. A failing close still closes, as CloseHandle does.
class FailingFileSystem final : public Forwarding {
 public:
  FailingFileSystem(WriteStep step, DWORD error) : step_(step), error_(fileError(error)) {}

  FileError inspect(const std::string& name, forms::Entry& entry) override {
    if (step_ == WriteStep::Inspect) return error_;
    return real_.inspect(name, entry);
  }
  FileError createNew(const std::string& name, const forms::Entry& replacing,
                      forms::FileHandle& file) override {
    if (step_ == WriteStep::Create) return error_;
    return real_.createNew(name, replacing, file);
  }
  FileError setPermissions(forms::FileHandle file, std::uint32_t permissions) override {
    if (step_ == WriteStep::KeepMode) return error_;
    return real_.setPermissions(file, permissions);
  }
  FileError write(forms::FileHandle file, std::string_view bytes, std::size_t& written) override {
    if (step_ == WriteStep::Write) {
      // Half the bytes are stored, then the medium fails.
      if (!halfWritten_) {
        halfWritten_ = true;
        return real_.write(file, bytes.substr(0, bytes.size() / 2), written);
      }
      written = 0;
      return error_;
    }
    return real_.write(file, bytes, written);
  }
  FileError flush(forms::FileHandle file) override {
    if (step_ == WriteStep::Sync) return error_;
    return real_.flush(file);
  }
  FileError close(forms::FileHandle handle) override {
    const FileError closed = real_.close(handle);
    if (step_ == WriteStep::Close && !directoryClose_) return error_;
    return closed;
  }
  FileError replace(const std::string& from, const std::string& to) override {
    directoryClose_ = true;  // the next close is the directory's
    if (step_ == WriteStep::Rename) return error_;
    return real_.replace(from, to);
  }

 private:
  WriteStep step_;
  FileError error_;
  bool halfWritten_ = false;
  bool directoryClose_ = false;
};

TEST(WindowsFileSystem, EachFailingCallLeavesTheEarlierFileAndNoTemporary) {
  struct Case {
    WriteStep step;
    DWORD error;
    int report;
  };
  const std::vector<Case> cases{
      {WriteStep::Inspect, ERROR_NOT_READY, 71},
      {WriteStep::Inspect, ERROR_PATH_NOT_FOUND, 76},
      {WriteStep::Create, ERROR_TOO_MANY_OPEN_FILES, 67},
      {WriteStep::Create, ERROR_WRITE_PROTECT, 70},
      {WriteStep::KeepMode, ERROR_ACCESS_DENIED, 75},
      {WriteStep::Write, ERROR_DISK_FULL, 61},
      {WriteStep::Write, ERROR_CRC, 57},
      {WriteStep::Sync, ERROR_UNRECOGNIZED_MEDIA, 72},
      {WriteStep::Close, ERROR_INVALID_DRIVE, 68},
      {WriteStep::Rename, ERROR_SHARING_VIOLATION, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    SCOPED_TRACE(c.error);
    ScratchDirectory dir;
    writeEarlier(kWideName);
    // Hidden, so that keeping the earlier file's attributes is a real call.
    SetFileAttributesW(kWideName, FILE_ATTRIBUTE_HIDDEN);
    FailingFileSystem fs(c.step, c.error);
    const auto failure = forms::replaceFile(fs, kName, kContent);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, c.step);
    EXPECT_EQ(reportOf(failure), c.report);
    EXPECT_EQ(fileContent(kWideName), kEarlier);
    EXPECT_EQ(dir.names(), std::vector<std::wstring>{kWideName});
  }
}

TEST(WindowsFileSystem, AReplacedHiddenFileStaysHidden) {
  ScratchDirectory dir;
  writeEarlier(kWideName);
  ASSERT_TRUE(SetFileAttributesW(kWideName, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(forms::replaceFile(fileSystem(), kName, kContent), std::nullopt);
  EXPECT_EQ(fileContent(kWideName), kContent);
  EXPECT_NE(GetFileAttributesW(kWideName) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

TEST(WindowsFileSystem, ErrorCodesAreReportedWithTheProgramsMessages) {
  struct Case {
    DWORD error;
    FileError meaning;
    int report;
  };
  // Every row of the host's table, and codes it leaves to Other.
  const std::vector<Case> cases{
      {ERROR_FILE_EXISTS, FileError::Exists, 75},
      {ERROR_ALREADY_EXISTS, FileError::Exists, 75},
      {ERROR_PATH_NOT_FOUND, FileError::NotFound, 76},
      {ERROR_FILE_NOT_FOUND, FileError::NotFound, 76},
      {ERROR_DIRECTORY, FileError::NotFound, 76},
      {ERROR_ACCESS_DENIED, FileError::AccessDenied, 75},
      {ERROR_INVALID_ACCESS, FileError::AccessDenied, 75},
      {ERROR_DELETE_PENDING, FileError::AccessDenied, 75},
      {ERROR_DISK_FULL, FileError::NoSpace, 61},
      {ERROR_HANDLE_DISK_FULL, FileError::NoSpace, 61},
      {kDiskQuotaExceeded, FileError::NoSpace, 61},
      {ERROR_TOO_MANY_OPEN_FILES, FileError::TooManyOpen, 67},
      {ERROR_CANNOT_MAKE, FileError::TooManyOpen, 67},
      {ERROR_WRITE_PROTECT, FileError::WriteProtected, 70},
      {ERROR_SHARING_VIOLATION, FileError::Busy, 70},
      {ERROR_LOCK_VIOLATION, FileError::Busy, 70},
      {ERROR_NOT_READY, FileError::NotReady, 71},
      {ERROR_UNRECOGNIZED_MEDIA, FileError::MediaError, 72},
      {ERROR_NOT_DOS_DISK, FileError::MediaError, 72},
      {ERROR_WRONG_DISK, FileError::MediaError, 72},
      {ERROR_INVALID_DRIVE, FileError::DeviceUnavailable, 68},
      {ERROR_DEV_NOT_EXIST, FileError::DeviceUnavailable, 68},
      {ERROR_BAD_UNIT, FileError::DeviceUnavailable, 68},
      {ERROR_CRC, FileError::DeviceError, 57},
      {ERROR_SECTOR_NOT_FOUND, FileError::DeviceError, 57},
      {ERROR_WRITE_FAULT, FileError::DeviceError, 57},
      {ERROR_READ_FAULT, FileError::DeviceError, 57},
      {ERROR_GEN_FAILURE, FileError::DeviceError, 57},
      {ERROR_INVALID_NAME, FileError::BadName, 64},
      {ERROR_FILENAME_EXCED_RANGE, FileError::BadName, 64},
      {ERROR_NO_UNICODE_TRANSLATION, FileError::BadName, 64},
      {ERROR_INVALID_FUNCTION, FileError::Other, 75},
      {ERROR_NOT_SUPPORTED, FileError::Other, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileError(c.error), c.meaning) << c.error;
    EXPECT_EQ(forms::fileErrorReport({WriteStep::Write, fileError(c.error)}).number, c.report)
        << c.error;
  }
}

}  // namespace
