// Plain mode's lines on Windows: what the console's line editing hands
// over, read with ReadConsoleW and turned into the bytes of the character
// set; and the CR LF line ends of what plain mode writes.
#include "hosts/windows/plain_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_support.hpp"

namespace {

using hosts::windows::consoleTextIn;
using hosts::windows::readConsoleText;
using hosts::windows::withCrLf;
using plain::Charset;
using testing_support::keyRecord;
using testing_support::TestConsole;

constexpr SHORT kColumns = 80;
constexpr SHORT kRows = 25;
constexpr UINT kUtf8 = 65001;

TEST(WindowsPlainLines, ConsoleTextBecomesTheBytesOfTheCharacterSet) {
  struct Case {
    std::wstring text;
    Charset charset;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {L"ab 12\r\n", Charset::Utf8, "ab 12\r\n"},
      {L"ab 12\r\n", Charset::Cp437, "ab 12\r\n"},
      {L"\u00E9\u2550", Charset::Utf8, "\xC3\xA9\xE2\x95\x90"},  // é═
      {L"\u00E9\u2550", Charset::Cp437, "\x82\xCD"},
      {L"\u00E9", Charset::Ascii, "?"},
      {L"\u20AC", Charset::Cp437, "?"},                    // € has no CP437 code
      {L"\U0001F600", Charset::Utf8, "\xF0\x9F\x98\x80"},  // a pair of surrogates
      {L"\U0001F600", Charset::Cp437, "?"},
      {std::wstring(1, static_cast<wchar_t>(0xD83D)) + L"a", Charset::Utf8, "?a"},  // half a pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consoleTextIn(c.text, c.charset), c.bytes)
        << c.bytes << " in " << plain::charsetName(c.charset);
  }
}

TEST(WindowsPlainLines, OutputLinesEndInCrLf) {
  struct Case {
    std::string written;
    std::string sent;
  };
  const std::vector<Case> cases{
      {"1 Apply to be an Artist\n2 Apply\n", "1 Apply to be an Artist\r\n2 Apply\r\n"},
      {"Handle: ", "Handle: "},
      {"\n\n", "\r\n\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(withCrLf(c.written), c.sent) << c.written;
}

// Typed into the console's own line editing, under code page 65001, where
// ReadFile gives NUL for é on Windows 10 and earlier.
TEST(WindowsPlainLines, AConsoleLineIsReadAsTypedWhateverTheCodePage) {
  struct Case {
    std::vector<INPUT_RECORD> typed;
    Charset charset;
    bool read;
    std::string bytes;
  };
  const std::vector<INPUT_RECORD> eAcuteA{keyRecord(0, L'\u00E9'), keyRecord('A', L'a'),
                                          keyRecord(VK_RETURN, L'\r')};
  const std::vector<Case> cases{
      {eAcuteA, Charset::Utf8, true,
       "\xC3\xA9"
       "a\r\n"},
      {eAcuteA, Charset::Cp437, true,
       "\x82"
       "a\r\n"},
      {{keyRecord('Z', 0x1A, true, LEFT_CTRL_PRESSED), keyRecord(VK_RETURN, L'\r')},
       Charset::Utf8,
       false,
       ""},
  };
  TestConsole c(kColumns, kRows);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(c.input(), &mode));
  const UINT codePage = GetConsoleCP();
  ASSERT_TRUE(
      SetConsoleMode(c.input(), ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  SetConsoleCP(kUtf8);
  for (const Case& k : cases) {
    c.write(k.typed);
    std::string bytes;
    EXPECT_EQ(readConsoleText(c.input(), k.charset, bytes), k.read);
    EXPECT_EQ(bytes, k.bytes) << plain::charsetName(k.charset);
  }
  SetConsoleCP(codePage);
  SetConsoleMode(c.input(), mode);
}

}  // namespace
