// What the console session changes, judged without a console: the font
// that takes a raster font's place. Wine's console tells no font and does
// not survive being given one, so the calls themselves are not made here.
#include "hosts/windows/console_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hosts::windows::trueTypeFontFor;

// What GetCurrentConsoleFontEx reports for the fonts of the console's
// Font tab.
CONSOLE_FONT_INFOEX fontReport(const wchar_t* face, SHORT width, SHORT height, UINT family) {
  CONSOLE_FONT_INFOEX font{};
  font.cbSize = sizeof font;
  font.dwFontSize = {width, height};
  font.FontFamily = family;
  font.FontWeight = FW_NORMAL;
  std::wstring(face).copy(font.FaceName, LF_FACESIZE - 1);
  return font;
}

constexpr UINT kRasterFamily = FF_MODERN;                                  // 0x30
constexpr UINT kTrueTypeFamily = FF_MODERN | TMPF_TRUETYPE | TMPF_VECTOR;  // 0x36

TEST(ConsoleFont, ARasterFontGivesWayToATrueTypeFontOfTheSameHeight) {
  struct Case {
    const char* name;
    CONSOLE_FONT_INFOEX found;
    bool replaced;
    SHORT height;
  };
  const std::vector<Case> cases{
      {"raster 8x12, cmd's default on Windows 7", fontReport(L"Terminal", 8, 12, kRasterFamily),
       true, 12},
      {"raster 8x16", fontReport(L"Terminal", 8, 16, kRasterFamily), true, 16},
      {"raster 12x16", fontReport(L"Terminal", 12, 16, kRasterFamily | TMPF_FIXED_PITCH), true, 16},
      {"Consolas", fontReport(L"Consolas", 8, 16, kTrueTypeFamily), false, 0},
      {"Lucida Console", fontReport(L"Lucida Console", 7, 12, kTrueTypeFamily), false, 0},
      {"no face told (wine)", fontReport(L"", 0, 0, TMPF_FIXED_PITCH), false, 0},
      {"no size told", fontReport(L"Terminal", 0, 0, kRasterFamily), false, 0},
  };
  for (const Case& c : cases) {
    const auto font = trueTypeFontFor(c.found);
    ASSERT_EQ(font.has_value(), c.replaced) << c.name;
    if (!font) continue;
    EXPECT_EQ(font->cbSize, sizeof(CONSOLE_FONT_INFOEX)) << c.name;
    EXPECT_EQ(std::wstring(font->FaceName), L"Consolas") << c.name;
    EXPECT_NE(font->FontFamily & TMPF_TRUETYPE, 0u) << c.name;
    EXPECT_EQ(font->dwFontSize.Y, c.height) << c.name;
    EXPECT_EQ(font->dwFontSize.X, 0) << c.name;
    EXPECT_EQ(font->FontWeight, static_cast<UINT>(FW_NORMAL)) << c.name;
  }
}

}  // namespace
