#include "forms/file_writer.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace forms {

namespace {

constexpr FileErrorReport kPathNotFound{76, "Path not found"};
constexpr FileErrorReport kAccessError{75, "Path/File access error"};
constexpr FileErrorReport kDiskFull{61, "Disk full"};
constexpr FileErrorReport kTooManyFiles{67, "Too many files"};
constexpr FileErrorReport kPermissionDenied{70, "Permission denied"};
constexpr FileErrorReport kDiskNotReady{71, "Disk not ready"};
constexpr FileErrorReport kDiskMediaError{72, "Disk-media error"};
constexpr FileErrorReport kDeviceIoError{57, "Device I/O error"};
constexpr FileErrorReport kDeviceUnavailable{68, "Device unavailable"};

// The steps a row of the failure table holds for.
using StepSet = std::uint32_t;
constexpr StepSet stepBit(WriteStep step) {
  return StepSet{1} << static_cast<unsigned>(step);
}
constexpr StepSet kEveryStep = ~StepSet{0};

// How a failure is reported: the first row for its error whose steps take
// in the step it happened at. A failure no row holds is an access error.
struct FailureRow {
  FileError error;
  StepSet steps;
  FileErrorReport report;
};
constexpr std::array<FailureRow, 12> kFailureReports{{
    {FileError::NotFound, kEveryStep, kPathNotFound},
    {FileError::AccessDenied, kEveryStep, kAccessError},
    // No room at the creating open is a directory that takes no further
    // entry (no free inode); later, it is a full medium.
    {FileError::NoSpace, stepBit(WriteStep::Create), kTooManyFiles},
    {FileError::NoSpace, kEveryStep, kDiskFull},
    {FileError::TooManyOpen, kEveryStep, kTooManyFiles},
    {FileError::WriteProtected, kEveryStep, kPermissionDenied},
    {FileError::Busy, kEveryStep, kPermissionDenied},
    {FileError::NotReady, kEveryStep, kDiskNotReady},
    {FileError::MediaError, kEveryStep, kDiskMediaError},
    {FileError::DeviceError, kEveryStep, kDeviceIoError},
    {FileError::DeviceUnavailable, kEveryStep, kDeviceUnavailable},
    {FileError::BadName, kEveryStep, kBadFileName},
}};

constexpr int kCreateAttempts = 16;
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr int kNameDigits = 8;
constexpr unsigned kBitsPerDigit = 4;
constexpr std::uint32_t kDigitMask = 0xF;

std::string temporaryName(std::mt19937& random) {
  std::string name(kTemporaryPrefix);
  std::uint32_t bits = random();
  for (int i = 0; i < kNameDigits; ++i, bits >>= kBitsPerDigit)
    name += kHexDigits[bits & kDigitMask];
  return name;
}

// Calls `call` again for as long as it is interrupted.
template <typename Call>
FileError retried(Call call) {
  FileError error;
  do error = call();
  while (error == FileError::Interrupted);
  return error;
}

// A file or directory of the writer's, closed when it goes unless it was
// closed before.
class OpenHandle {
 public:
  explicit OpenHandle(FileSystem& fs) : fs_(fs) {}
  ~OpenHandle() { closeIfOpen(); }
  OpenHandle(const OpenHandle&) = delete;
  OpenHandle& operator=(const OpenHandle&) = delete;

  FileHandle handle{};
  bool open = false;

  // An interrupted close has closed all the same.
  FileError close() {
    open = false;
    const FileError error = fs_.close(handle);
    return error == FileError::Interrupted ? FileError::None : error;
  }
  void closeIfOpen() {
    if (open) close();
  }

 private:
  FileSystem& fs_;
};

// Whether an existing entry of the name may be replaced.
bool replaceable(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::None:
    case EntryKind::Link:  // the link itself is replaced
      return true;
    case EntryKind::File:
      return entry.writable;
    case EntryKind::Directory:
    case EntryKind::Other:
      break;
  }
  return false;
}

// Writes all of `content` to the open file from where it stands; `stored`
// counts the bytes written, also when a write fails.
std::optional<WriteFailure> writeAll(FileSystem& fs, OpenHandle& file, std::string_view content,
                                     std::size_t& stored) {
  std::string_view rest = content;
  stored = 0;
  while (!rest.empty()) {
    std::size_t written = 0;
    const FileError error = retried([&] { return fs.write(file.handle, rest, written); });
    if (error != FileError::None) return WriteFailure{WriteStep::Write, error};
    if (written == 0) return WriteFailure{WriteStep::Write, FileError::NoSpace};
    rest.remove_prefix(written);
    stored += written;
  }
  return std::nullopt;
}

// Makes what was written last on the medium and closes the file.
std::optional<WriteFailure> syncAndClose(FileSystem& fs, OpenHandle& file) {
  if (const FileError error = retried([&] { return fs.flush(file.handle); });
      error != FileError::None) {
    return WriteFailure{WriteStep::Sync, error};
  }
  if (const FileError error = file.close(); error != FileError::None) {
    return WriteFailure{WriteStep::Close, error};
  }
  return std::nullopt;
}

// The ways out that end the program wait while it lives.
class EndingsHeld {
 public:
  explicit EndingsHeld(FileSystem& fs) : fs_(fs) { fs_.holdEndings(true); }
  ~EndingsHeld() { fs_.holdEndings(false); }
  EndingsHeld(const EndingsHeld&) = delete;
  EndingsHeld& operator=(const EndingsHeld&) = delete;

 private:
  FileSystem& fs_;
};

// The write in place: the file is opened under its own name (created when
// there was none), and its earlier content is overwritten only once the
// room for the new content is sure: the limit on a file's size allows it
// and the medium has the room. Then it is written from its start and cut
// to the new length. No ending way out comes half way through. A failure
// that still comes at a write leaves what was stored and nothing after it,
// never the new start on the old tail.
std::optional<WriteFailure> writeInPlace(FileSystem& fs, const std::string& name,
                                         const Entry& existing, std::string_view content) {
  if (const FileError error = fs.sizeAllowed(content.size()); error != FileError::None) {
    return WriteFailure{WriteStep::Reserve, error};
  }
  const EndingsHeld held(fs);
  OpenHandle file(fs);
  if (const FileError error = retried([&] { return fs.openInPlace(name, existing, file.handle); });
      error != FileError::None) {
    return WriteFailure{WriteStep::Create, error};
  }
  file.open = true;
  if (const FileError error = retried([&] { return fs.reserve(file.handle, content.size()); });
      error != FileError::None) {
    file.close();
    if (existing.kind == EntryKind::None) fs.remove(name);  // made only now, and empty
    return WriteFailure{WriteStep::Reserve, error};
  }
  std::size_t stored = 0;
  if (auto failure = writeAll(fs, file, content, stored)) {
    retried([&] { return fs.truncate(file.handle, stored); });
    return failure;
  }
  if (const FileError error = retried([&] { return fs.truncate(file.handle, content.size()); });
      error != FileError::None) {
    return WriteFailure{WriteStep::Write, error};
  }
  return syncAndClose(fs, file);
}

// How the replace by a temporary file went.
struct RenameOutcome {
  std::optional<WriteFailure> failure;
  bool inPlaceInstead = false;  // the directory refused the temporary file
};

// A temporary file that cannot be made (the directory refuses new entries
// or has no room for one), not given the earlier file's owner, or not
// renamed over the name (refused) is no reason to fail where the plain write
// would not. After no room for the temporary, the write in place still
// checks the room for the content before it overwrites a byte.
bool writeInPlaceAfter(WriteStep step, FileError error) {
  if (step == WriteStep::Create) {
    return error == FileError::AccessDenied || error == FileError::NoSpace;
  }
  return (step == WriteStep::Rename || step == WriteStep::KeepOwner) &&
         error == FileError::AccessDenied;
}

RenameOutcome failed(WriteStep step, FileError error) {
  if (writeInPlaceAfter(step, error)) return {std::nullopt, true};
  return {WriteFailure{step, error}, false};
}

// Creates a fresh temporary file with the permissions of `existing` and
// returns its name, or an empty name with the error in `createError`.
std::string createTemporary(FileSystem& fs, const Entry& existing, OpenHandle& file,
                            FileError& createError) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < kCreateAttempts && createError == FileError::Exists; ++attempt) {
    std::string candidate = temporaryName(random);
    createError = retried([&] { return fs.createNew(candidate, existing, file.handle); });
    if (createError == FileError::None) {
      file.open = true;
      return candidate;
    }
  }
  return std::string();
}

RenameOutcome replaceByRename(FileSystem& fs, const std::string& name, const Entry& existing,
                              std::string_view content) {
  // Only to make the rename last: a directory that cannot be opened (one
  // the user may not read) is written all the same.
  OpenHandle directory(fs);
  directory.open = fs.openDirectory(directory.handle) == FileError::None;

  // Until it is renamed, the temporary file is closed and removed on every
  // way out: a failure here, an exception, a signal that ends the program.
  OpenHandle file(fs);
  FileError createError = FileError::Exists;
  GuardedTemporary temporary(
      fs, [&] { return createTemporary(fs, existing, file, createError); },
      [&](const std::string& path) {
        file.closeIfOpen();
        fs.remove(path);
      });
  if (!temporary.created()) return failed(WriteStep::Create, createError);

  if (existing.kind == EntryKind::File) {
    if (const FileError error = fs.setPermissions(file.handle, existing.permissions);
        error != FileError::None) {
      return failed(WriteStep::KeepMode, error);
    }
    if (const FileError error = fs.keepOwner(file.handle, name); error != FileError::None) {
      return failed(WriteStep::KeepOwner, error);
    }
  }
  std::size_t stored = 0;
  if (auto failure = writeAll(fs, file, content, stored)) return {failure, false};
  if (auto failure = syncAndClose(fs, file)) return {failure, false};
  if (const FileError error = fs.replace(temporary.name(), name); error != FileError::None) {
    return failed(WriteStep::Rename, error);
  }
  temporary.release();

  // The application is saved once the rename is done. Flushing the
  // directory makes the rename last where the host can; when it cannot,
  // the new file is in place all the same, and saying the application was
  // not written would be false.
  if (directory.open) {
    retried([&] { return fs.flushDirectory(directory.handle); });
    directory.close();
  }
  return {};
}

}  // namespace

std::optional<WriteFailure> writeAndPublish(FileSystem& fs, std::string_view content,
                                            const Publish& publish) {
  OpenHandle directory(fs);
  directory.open = fs.openDirectory(directory.handle) == FileError::None;
  OpenHandle file(fs);
  FileError createError = FileError::Exists;
  GuardedTemporary temporary(
      fs, [&] { return createTemporary(fs, Entry{}, file, createError); },
      [&](const std::string& path) {
        file.closeIfOpen();
        fs.remove(path);
      });
  if (!temporary.created()) return WriteFailure{WriteStep::Create, createError};
  std::size_t stored = 0;
  if (auto failure = writeAll(fs, file, content, stored)) return failure;
  if (auto failure = syncAndClose(fs, file)) return failure;
  if (const FileError error = publish(temporary.name()); error != FileError::None) {
    return WriteFailure{WriteStep::Rename, error};
  }
  temporary.release();
  if (directory.open) {
    retried([&] { return fs.flushDirectory(directory.handle); });
    directory.close();
  }
  return std::nullopt;
}

FileErrorReport fileErrorReport(const WriteFailure& failure) {
  for (const FailureRow& row : kFailureReports) {
    if (row.error == failure.error && (row.steps & stepBit(failure.step)) != 0) return row.report;
  }
  return kAccessError;
}

std::optional<WriteFailure> replaceFile(FileSystem& fs, const std::string& name,
                                        std::string_view content) {
  Entry existing;
  if (const FileError error = fs.inspect(name, existing); error != FileError::None) {
    return WriteFailure{WriteStep::Inspect, error};
  }
  if (!replaceable(existing)) return WriteFailure{WriteStep::Inspect, FileError::AccessDenied};

  if (fs.temporaryPossible(name)) {
    RenameOutcome outcome = replaceByRename(fs, name, existing, content);
    if (!outcome.inPlaceInstead) return outcome.failure;
  }
  return writeInPlace(fs, name, existing, content);
}

}  // namespace forms
