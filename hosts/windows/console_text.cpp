/*
 * Converts each run of UTF-8 to UTF-16 and writes it to the console, error_ carrying the outcome
 * to failure(); size and origin are read afresh from the window.
 */
#include "hosts/windows/console_text.hpp"

#include <vector>

#include "hosts/windows/byte_output.hpp"
#include "hosts/windows/emergency.hpp"

namespace hosts::windows {

bool ConsoleText::write(std::string_view bytes) {
  // MultiByteToWideChar fails on a length of zero.
  if (bytes.empty()) return true;
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::vector<wchar_t> text(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  // Counts the UTF-8 bytes, not the UTF-16 units written: a box-drawing character counts as 3,
  // though one unit goes out.
  pace_.sent(bytes.size());
  return writeAll(
      text.data(), text.size(),
      [this](const wchar_t* from, DWORD count, DWORD& written) {
        return api_.writeText(output_, from, count, written);
      },
      error_);
}

std::string ConsoleText::failure() const {
  return outputFailure(error_);
}

console::TerminalSize ConsoleText::size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!api_.getBufferInfo(output_, info)) return console::kScreenSize;
  // The edges are inclusive: Top 0 and Bottom 24 make 25 rows.
  return {info.srWindow.Bottom - info.srWindow.Top + 1,
          info.srWindow.Right - info.srWindow.Left + 1};
}

COORD ConsoleText::origin() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!api_.getBufferInfo(output_, info)) return {0, 0};
  return {info.srWindow.Left, info.srWindow.Top};
}

void ConsoleText::keepRestore(std::string_view restore) {
  emergency::setRestoreSequence(restore);
}

}  // namespace hosts::windows
