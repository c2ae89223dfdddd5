// What the core's tests need of the Windows host: a scratch directory made
// under GetTempPathW, and the host's own file system.
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "hosts/windows/file_system.hpp"
#include "support/scratch_directory.hpp"

namespace testing_support {

ScratchDirectory::ScratchDirectory() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  const std::wstring prefix =
      std::wstring(base) + L"appgen-core-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (unsigned attempt = GetTickCount(); path_.empty(); ++attempt) {
    const std::wstring candidate = prefix + std::to_wstring(attempt);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("no scratch directory");
    }
  }
  previous_ = std::filesystem::current_path();
  if (!SetCurrentDirectoryW(path_.c_str())) throw std::runtime_error("cannot enter it");
}

ScratchDirectory::~ScratchDirectory() {
  if (SetCurrentDirectoryW(previous_.c_str())) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

forms::FileSystem& hostFileSystem() {
  return hosts::windows::fileSystem();
}

bool hostSeesTheDirectory() {
  return true;
}

}  // namespace testing_support
