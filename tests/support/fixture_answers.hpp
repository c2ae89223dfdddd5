// Every line behind each hand-written expected file in fixtures/: the
// answers, the extra answers and the summary lines, in the order the form
// asks them, as CP437 text.
#pragma once

#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "support/courier_answers.hpp"

namespace testing_support {

struct FixtureForm {
  const char* name;
  int menuNumber;  // 1 to 4, as the menu lists it
  std::vector<std::string> lines;
  const char* fileName;
  const char* fixture;
};

inline const std::vector<FixtureForm>& fixtureForms() {
  static const std::vector<FixtureForm> forms{
      {"artist",
       1,
       {"ab Artist", "Ann Berg", "19", "Oslo", "", "Norway", "555-0101", "28800", "  ACiD, iCE  ",
        "six years", "80x50", "pixel art \x82t\x82", "12", "8 of 10", "I draw every day.", "",
        "  indented", "trailing  ",
        "Z\xEE"
        "PHRiON rules"},
       "AB-ZPH.APP",
       "artist.expected"},
      {"courier", 2, kCourierAnswers, "CO-ZPH.APP", kCourierFixture},
      {"distro site",
       3,
       {"di Site", "Dina Isak", "30", "Trondheim", "", "Norway", "555-0303", "555-0304", "33600",
        "FTP", "The Board", "Renegade", "50%", "42", "well"},
       "DI-ZPH.APP",
       "distro-site.expected"},
      {"coder",
       4,
       {"AB Coder", "Cora Dahl", "25", "Tromso", "Troms", "Norway", "555-0404", "57600", "iCE",
        "C, asm", "yes, all three", "I code.", "Viewers too.", "", "", "The end."},
       "AB-ZPH.APP",
       "coder.expected"},
  };
  return forms;
}

// CP437 text as a UTF-8 terminal sends it.
inline std::string utf8Of(const std::string& cp437) {
  std::string text;
  for (unsigned char c : cp437) console::cp437::appendUtf8(text, console::cp437::glyph(c));
  return text;
}

}  // namespace testing_support
