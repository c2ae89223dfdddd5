// The lines of plain mode in and out of the locale's character set.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plain/charset.hpp"

namespace {

using plain::Charset;
using plain::LineFault;

TEST(PlainCharset, LinesTypedInACharsetBecomeCp437OrAreRefused) {
  struct Case {
    const char* name;
    Charset charset;
    std::string typed;
    std::string cp437;  // when accepted
    std::optional<LineFault> fault;
  };
  const std::vector<Case> cases = {
      {"ASCII in UTF-8", Charset::Utf8, "co Courier", "co Courier", {}},
      {"the empty line", Charset::Utf8, "", "", {}},
      {"accented letters", Charset::Utf8, "\xc3\xa9t\xc3\xa9", "\x82t\x82", {}},
      {"epsilon, box corner, block",
       Charset::Utf8,
       "\xce\xb5\xe2\x94\x8c\xe2\x96\x88",
       "\xee\xda\xdb",
       {}},
      // The glyphs whose CP437 codes are control codes are refused, as the
      // full screen refuses them: taken as those codes they would forge
      // lines in the file or put controls in its name.
      {"the glyph of 0x01", Charset::Utf8, "\xe2\x98\xba", "", LineFault::NotInCp437},
      {"the glyph of 0x03", Charset::Utf8, "\xe2\x99\xa5", "", LineFault::NotInCp437},
      {"a forged line end", Charset::Utf8,
       "Carl\xe2\x99\xaa\xe2\x97\x99"
       "Age: 99 (forged)",
       "", LineFault::NotInCp437},
      {"the glyph of DEL", Charset::Utf8, "\xe2\x8c\x82x", "", LineFault::NotInCp437},
      {"no-break space", Charset::Utf8, "\xc2\xa0", "\xff", {}},
      {"255 characters", Charset::Utf8, std::string(255, 'a'), std::string(255, 'a'), {}},
      {"255 characters of two bytes",
       Charset::Utf8,
       [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "\xc3\xa9";
         return s;
       }(),
       std::string(255, '\x82'),
       {}},
      {"256 characters", Charset::Utf8, std::string(256, 'a'), "", LineFault::TooLong},
      {"a CJK character", Charset::Utf8, "\xe6\x97\xa5", "", LineFault::NotInCp437},
      {"an emoji", Charset::Utf8, "\xf0\x9f\x98\x80", "", LineFault::NotInCp437},
      {"a tab", Charset::Utf8, "a\tb", "", LineFault::NotInCp437},
      {"a NUL", Charset::Utf8, std::string("a\0b", 3), "", LineFault::NotInCp437},
      {"DEL", Charset::Utf8, "\x7f", "", LineFault::NotInCp437},
      {"a stray continuation byte", Charset::Utf8, "\x80", "", LineFault::Unreadable},
      {"a cut sequence", Charset::Utf8, "\xe2\x94", "", LineFault::Unreadable},
      {"an overlong slash", Charset::Utf8, "\xc0\xaf", "", LineFault::Unreadable},
      {"a surrogate", Charset::Utf8, "\xed\xa0\x80", "", LineFault::Unreadable},
      {"past the last scalar", Charset::Utf8, "\xf4\x90\x80\x80", "", LineFault::Unreadable},
      {"CP437 bytes as they are", Charset::Cp437, "\x82t\xee", "\x82t\xee", {}},
      {"a control byte in CP437", Charset::Cp437, "a\x1b", "", LineFault::NotInCp437},
      {"ASCII in ASCII", Charset::Ascii, "co", "co", {}},
      {"a high byte in ASCII", Charset::Ascii, "\xc3\xa9", "", LineFault::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plain::Decoded decoded = plain::decode(c.typed, c.charset);
    EXPECT_EQ(decoded.fault, c.fault);
    if (!c.fault) {
      EXPECT_EQ(decoded.cp437, c.cp437);
    }
  }
}

TEST(PlainCharset, Cp437TextIsWrittenInTheCharset) {
  struct Case {
    Charset charset;
    std::string cp437;
    std::string written;
  };
  const std::vector<Case> cases = {
      {Charset::Utf8, "Z\xeePHRiON \xda\xc4\xbf",
       "Z\xce\xb5PHRiON \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"},
      {Charset::Utf8, "\x01", "\xe2\x98\xba"},
      {Charset::Cp437, "Z\xeePHRiON", "Z\xeePHRiON"},
      // Codes a terminal would take for controls are never written raw.
      {Charset::Cp437, "a\x07\x1b\x7f", "a???"},
      // The cent sign is the Linux console's one-byte CSI; NUL is a blank.
      {Charset::Cp437, "\x9b\x9c", "?\x9c"},
      {Charset::Cp437, std::string("a\0b", 3), "a b"},
      {Charset::Ascii, "\x82t\x82!", "?t?!"},
      {Charset::Ascii, "a\x1b\x9b", "a??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plain::charsetName(c.charset));
    EXPECT_EQ(plain::encode(c.cp437, c.charset), c.written);
  }
}

}  // namespace
