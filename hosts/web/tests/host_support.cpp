// What the core's tests need of the page: a scratch directory in the
// memory file system the tests run on under node, and the page's own file
// system, whose every completed file (the page offers it as a download) is
// put into the current directory for the test to read.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "hosts/web/page_file_system.hpp"
#include "support/scratch_directory.hpp"

namespace testing_support {

ScratchDirectory::ScratchDirectory() {
  std::mt19937 random(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  while (path_.empty()) {
    const std::filesystem::path candidate = base / ("appgen-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

forms::FileSystem& hostFileSystem() {
  static hosts::web::PageFileSystem files(
      [](const std::string& name, std::string_view bytes) { writeFile(name, std::string(bytes)); });
  return files;
}

bool hostSeesTheDirectory() {
  return false;
}

}  // namespace testing_support
