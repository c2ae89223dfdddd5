// A fresh directory under the system's temporary directory that a test works
// in: the constructor makes it the current directory, the destructor goes back
// to the directory the test started in and removes it with all it holds. Each
// host's tests make it with their own calls (hosts/<name>/tests/host_support.cpp),
// and name the file system the writer writes through there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/file_system.hpp"

namespace testing_support {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The names in the directory, in UTF-8, in no particular order.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      const std::u8string name = entry.path().filename().u8string();
      found.emplace_back(name.begin(), name.end());
    }
    return found;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  // The host's own hold on the previous directory, where it keeps one.
  [[maybe_unused]] std::intptr_t previousHandle_ = -1;
};

// The file system of the host the tests run on, which the writer's tests
// write through into the scratch directory.
forms::FileSystem& hostFileSystem();

// Whether that file system works in the scratch directory itself and sees
// what stands there. A page's keeps its files in memory and offers each
// completed one, which the tests' support then puts into the directory: it
// sees nothing the test put there, and writes nothing in place.
bool hostSeesTheDirectory();

// A file's name given in UTF-8, as the program names its files on every
// host (a plain string would be read in Windows' ANSI code page).
inline std::filesystem::path utf8Name(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// The whole content of a file, as bytes.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the entries of `directory`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testing_support
