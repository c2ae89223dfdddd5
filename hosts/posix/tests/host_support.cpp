// What the core's tests need of the POSIX host: a scratch directory made
// with mkdtemp, and the host's own file system.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "hosts/posix/file_system.hpp"
#include "support/scratch_directory.hpp"

namespace testing_support {

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "appgen-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Held open, so the way back does not depend on the path staying valid.
  const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  previousHandle_ = previous;
  if (previous < 0 || ::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchDirectory::~ScratchDirectory() {
  const int previous = static_cast<int>(previousHandle_);
  if (::fchdir(previous) == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ::close(previous);
}

forms::FileSystem& hostFileSystem() {
  return hosts::posix::fileSystem();
}

bool hostSeesTheDirectory() {
  return true;
}

}  // namespace testing_support
