// A directory of a test's own under the system's temporary directory, made
// with mkdtemp and removed with all it holds when the test is over. Unlike
// ScratchDirectory it leaves the current directory alone: it holds what a
// test puts beside the program (a drop file, a socket, settings).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

class TemporaryDirectory {
 public:
  // Named `prefix` and six random characters.
  explicit TemporaryDirectory(std::string_view prefix = "appgen-test-") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
