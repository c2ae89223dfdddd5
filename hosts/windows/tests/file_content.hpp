// What a file holds, read back with the Windows API for the host's tests.
#pragma once

#include <windows.h>

#include <array>
#include <stdexcept>
#include <string>

namespace testing_support {

// The whole content of the file `name`; throws when it cannot be opened.
inline std::string fileContent(const wchar_t* name) {
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the file");
  std::string content;
  std::array<char, 4096> buffer{};
  DWORD read = 0;
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) &&
         read > 0) {
    content.append(buffer.data(), read);
  }
  CloseHandle(file);
  return content;
}

}  // namespace testing_support
