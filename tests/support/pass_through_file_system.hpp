// The host's own file calls, for test file systems that change only one of
// them: derive from it and override that call.
#pragma once

#include <string>
#include <string_view>

#include "forms/file_writer.hpp"

namespace testing_support {

class PassThroughFileSystem : public forms::FileSystem {
 public:
  int lstat(const std::string& path, struct stat& status) override {
    return real_.lstat(path, status);
  }
  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    return real_.open(path, flags, mode, fd);
  }
  int write(int fd, std::string_view bytes, std::size_t& written) override {
    return real_.write(fd, bytes, written);
  }
  int fchmod(int fd, mode_t mode) override { return real_.fchmod(fd, mode); }
  int fsync(int fd) override { return real_.fsync(fd); }
  int close(int fd) override { return real_.close(fd); }
  int rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  int unlink(const std::string& path) override { return real_.unlink(path); }

 protected:
  forms::FileSystem& real_ = forms::posixFileSystem();
};

}  // namespace testing_support
