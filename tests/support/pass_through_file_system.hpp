// The host's own file calls, for test file systems that change only one of
// them: derive from it and override that call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "forms/file_system.hpp"
#include "support/scratch_directory.hpp"

namespace testing_support {

class PassThroughFileSystem : public forms::FileSystem {
 public:
  using FileError = forms::FileError;
  using FileHandle = forms::FileHandle;

  FileError inspect(const std::string& name, forms::Entry& entry) override {
    return real_.inspect(name, entry);
  }
  bool temporaryPossible(const std::string& name) override { return real_.temporaryPossible(name); }
  FileError openInPlace(const std::string& name, const forms::Entry& inspected,
                        FileHandle& file) override {
    return real_.openInPlace(name, inspected, file);
  }
  FileError sizeAllowed(std::uint64_t size) override { return real_.sizeAllowed(size); }
  FileError reserve(FileHandle file, std::uint64_t size) override {
    return real_.reserve(file, size);
  }
  FileError truncate(FileHandle file, std::uint64_t size) override {
    return real_.truncate(file, size);
  }
  void holdEndings(bool held) override { real_.holdEndings(held); }
  FileError keepOwner(FileHandle file, const std::string& name) override {
    return real_.keepOwner(file, name);
  }
  FileError openDirectory(FileHandle& directory) override { return real_.openDirectory(directory); }
  FileError createNew(const std::string& name, const forms::Entry& replacing,
                      FileHandle& file) override {
    return real_.createNew(name, replacing, file);
  }
  FileError setPermissions(FileHandle file, std::uint32_t permissions) override {
    return real_.setPermissions(file, permissions);
  }
  FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
    return real_.write(file, bytes, written);
  }
  FileError flush(FileHandle file) override { return real_.flush(file); }
  FileError close(FileHandle handle) override { return real_.close(handle); }
  FileError replace(const std::string& from, const std::string& to) override {
    return real_.replace(from, to);
  }
  FileError remove(const std::string& name) override { return real_.remove(name); }
  FileError flushDirectory(FileHandle directory) override {
    return real_.flushDirectory(directory);
  }
  std::string guardTemporary(const std::function<std::string()>& create) override {
    return real_.guardTemporary(create);
  }
  void releaseTemporary() override { real_.releaseTemporary(); }

 protected:
  forms::FileSystem& real_ = hostFileSystem();
};

}  // namespace testing_support
