// A file system for runs that must write no file: every call fails, so a
// write that should not happen ends the run with a report. It names no
// host, so the tests that use it run wherever the core is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "forms/file_system.hpp"

namespace testing_support {

class UnusedFileSystem final : public forms::FileSystem {
 public:
  using FileError = forms::FileError;
  using FileHandle = forms::FileHandle;

  FileError inspect(const std::string&, forms::Entry&) override { return FileError::Other; }
  bool temporaryPossible(const std::string&) override { return true; }
  FileError openInPlace(const std::string&, const forms::Entry&, FileHandle&) override {
    return FileError::Other;
  }
  FileError sizeAllowed(std::uint64_t) override { return FileError::Other; }
  FileError reserve(FileHandle, std::uint64_t) override { return FileError::Other; }
  FileError truncate(FileHandle, std::uint64_t) override { return FileError::Other; }
  void holdEndings(bool) override {}
  FileError keepOwner(FileHandle, const std::string&) override { return FileError::Other; }
  FileError openDirectory(FileHandle&) override { return FileError::Other; }
  FileError createNew(const std::string&, const forms::Entry&, FileHandle&) override {
    return FileError::Other;
  }
  FileError setPermissions(FileHandle, std::uint32_t) override { return FileError::Other; }
  FileError write(FileHandle, std::string_view, std::size_t& written) override {
    written = 0;
    return FileError::Other;
  }
  FileError flush(FileHandle) override { return FileError::Other; }
  FileError close(FileHandle) override { return FileError::Other; }
  FileError replace(const std::string&, const std::string&) override { return FileError::Other; }
  FileError remove(const std::string&) override { return FileError::Other; }
  FileError flushDirectory(FileHandle) override { return FileError::Other; }
  std::string guardTemporary(const std::function<std::string()>& create) override {
    return create();
  }
  void releaseTemporary() override {}
};

}  // namespace testing_support
