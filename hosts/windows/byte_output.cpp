#include "hosts/windows/byte_output.hpp"

#include <algorithm>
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
constexpr double kBitsPerByte = 10;  // a start bit, eight bits, a stop bit

}  // namespace

bool ByteOutput::write(std::string_view bytes) {
  pace_.sent(bytes.size());
  return writeAll(
      bytes.data(), bytes.size(),
      [this](const char* from, DWORD count, DWORD& written) {
        return WriteFile(output_, from, count, &written, nullptr) != FALSE;
      },
      error_);
}

std::string ByteOutput::failure() const {
  return outputFailure(error_);
}

void ByteOutput::keepRestore(std::string_view restore) {
  emergency::setRestoreSequence(restore);
}

void LinePace::paceTo(long baud) {
  bytesPerSecond_ = baud > 0 ? static_cast<double>(baud) / kBitsPerByte : 0;
}

void LinePace::sent(std::size_t bytes) {
  if (bytesPerSecond_ <= 0) return;
  // The time these bytes take on the line, after those before.
  const auto now = std::chrono::steady_clock::now();
  const auto takes = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond_));
  busyUntil_ = std::max(busyUntil_, now) + takes;
}

bool LinePace::drained() const {
  return bytesPerSecond_ <= 0 || std::chrono::steady_clock::now() >= busyUntil_;
}

std::string outputFailure(DWORD error) {
  if (error == ERROR_SUCCESS) return std::string(kNothingWritten);
  for (const FailureRow& row : kFailures) {
    if (row.error == error) return std::string(row.words);
  }
  return std::string(kWindowsError) + std::to_string(error);
}

}  // namespace hosts::windows
