#include "hosts/windows/byte_output.hpp"

#include <array>

#include "hosts/windows/emergency.hpp"

namespace hosts::windows {
namespace {

struct FailureRow {
  DWORD error;
  std::string_view words;
};
constexpr std::string_view kBrokenPipe = "Broken pipe";
constexpr std::string_view kNoSpace = "No space left on device";
constexpr std::string_view kIoError = "Input/output error";
constexpr std::string_view kNothingWritten = "nothing was written";
// Any error not listed is named by its number.
constexpr std::array<FailureRow, 9> kFailures{{
    {ERROR_BROKEN_PIPE, kBrokenPipe},
    {ERROR_NO_DATA, kBrokenPipe},  // the pipe is being closed
    {ERROR_DISK_FULL, kNoSpace},
    {ERROR_HANDLE_DISK_FULL, kNoSpace},
    {ERROR_INVALID_HANDLE, "Bad file descriptor"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_WRITE_FAULT, kIoError},
    {ERROR_GEN_FAILURE, kIoError},
    {ERROR_NOT_READY, kIoError},
}};
constexpr std::string_view kWindowsError = "Windows error ";

}  // namespace

bool ByteOutput::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size() - done);
    if (!WriteFile(output_, bytes.data() + done, size, &written, nullptr)) {
      error_ = GetLastError();
      return false;
    }
    if (written == 0) {
      error_ = ERROR_SUCCESS;
      return false;
    }
    done += written;
  }
  return true;
}

std::string ByteOutput::failure() const {
  return outputFailure(error_);
}

void ByteOutput::keepRestore(std::string_view restore) {
  emergency::setRestoreSequence(restore);
}

std::string outputFailure(DWORD error) {
  if (error == ERROR_SUCCESS) return std::string(kNothingWritten);
  for (const FailureRow& row : kFailures) {
    if (row.error == error) return std::string(row.words);
  }
  return std::string(kWindowsError) + std::to_string(error);
}

}  // namespace hosts::windows
