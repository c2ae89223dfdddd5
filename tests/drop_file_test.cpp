// The drop files boards write for a door, as sysops' real files have them:
// each board's layout, and the strays a forgiving reader must take.
#include "program/drop_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using program::CommType;
using program::DropFile;
using program::DropLayout;
using program::Emulation;

// The line end follows the last line too. A list that closes with an empty string and 0x1A
// therefore gives a blank line, then that byte, then one more line end.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// DOOR.SYS of 52 lines with the given real name (10), minutes (19),
// graphics (20) and alias (36); the rest as boards fill it.
std::vector<std::string> doorSys52(const std::string& realName, const std::string& minutes,
                                   const std::string& graphics, const std::string& alias) {
  std::vector<std::string> lines = {"COM1:",    "38400",
                                    "8",        "4",
                                    "38400",    "Y",
                                    "N",        "Y",
                                    "Y",        realName,
                                    "Bergen",   "555-0202",
                                    "555-0203", "SECRET",
                                    "50",       "12",
                                    "12/25/26", "2700",
                                    minutes,    graphics,
                                    "24",       "N",
                                    "1,2,3",    "1",
                                    "12/31/99", "42",
                                    "Z",        "0",
                                    "0",        "0",
                                    "9999",     "01/01/80",
                                    "C:\\BBS",  "C:\\BBS\\GEN",
                                    "Vorpex",   alias,
                                    "00:05",    "Y",
                                    "N",        "Y",
                                    "7",        "0",
                                    "12/24/26", "00:00",
                                    "00:00",    "9999",
                                    "0",        "0",
                                    "0",        "None",
                                    "0",        "0"};
  return lines;
}

// One row of the table. A row with an expected value must be read into exactly that value; a row
// without one must be refused with a fitting error.
struct DropCase {
  const char* name;
  std::string bytes;
  std::optional<DropFile> expected;  // none: refused
  // A part of the error text, looked at only for refused rows. Accepted rows leave it out and get
  // the empty default.
  const char* errorHas = "";
};

// Fills DropFile by position, so the parameters must keep the order of its members. Several
// neighbours have the same type, and a swap of board, real name and alias would still compile.
DropFile file(DropLayout layout, CommType comm, std::optional<long> connection, long baud,
              std::string board, std::string realName, std::string alias,
              std::optional<long> minutes, Emulation emulation, long node) {
  return DropFile{
      layout,           comm,    connection, baud, std::move(board), std::move(realName),
      std::move(alias), minutes, emulation,  node};
}

const std::vector<DropCase>& cases() {
  // Types 0 and 1 with handle -1 are expected as Local without a connection, type 2 needs a
  // handle, and type 1 with handle 3 is refused. Minutes of 2700 are taken as seconds, 2700 / 60 =
  // 45. The value 32699 has its own row because the same division would give 544, while no limit
  // is expected.
  static const std::vector<DropCase> table = {
      {"Synchronet door32.sys (%f), a telnet socket handed over",
       joined({"2", "7", "38400", "Synchronet BBS 3.19b", "12", "Carl Olsen", "Vorpex", "90", "45",
               "1", "3"},
              "\r\n"),
       file(DropLayout::Door32, CommType::Telnet, 7, 38400, "Synchronet BBS 3.19b", "Carl Olsen",
            "Vorpex", 45, Emulation::Ansi, 3)},
      {"ENiGMA½ door32.sys ({dropFilePath}) for a stdio door, LF line ends",
       joined(
           {"0", "-1", "115200", "ENiGMA 1/2 BBS", "1", "Ann Berg", "annb", "10", "60", "1", "1"},
           "\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 115200, "ENiGMA 1/2 BBS", "Ann Berg",
            "annb", 60, Emulation::Ansi, 1)},
      {"Mystic door32.sys on Linux: a pty on standard input and output, handle 0",
       joined({"0", "0", "0", "Mystic BBS 1.12", "5", "Dina Isak", "dina", "20", "120", "1", "2"},
              "\r\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 0, "Mystic BBS 1.12", "Dina Isak",
            "dina", 120, Emulation::Ansi, 2)},
      {"WWIV door32.sys (%E), an ASCII caller",
       joined({"2", "412", "57600", "WWIV 5.7", "3", "Cora Dahl", "CORA", "30", "15", "0", "4"},
              "\r\n"),
       file(DropLayout::Door32, CommType::Telnet, 412, 57600, "WWIV 5.7", "Cora Dahl", "CORA", 15,
            Emulation::Ascii, 4)},
      {"Talisman door32.sys with a trailing blank line and an end-of-file byte",
       joined({"2", "9", "9600", "Talisman v0.50", "8", "Tanglor", "Tanglor", "100", "30", "1", "1",
               "", "\x1a"},
              "\n"),
       file(DropLayout::Door32, CommType::Telnet, 9, 9600, "Talisman v0.50", "Tanglor", "Tanglor",
            30, Emulation::Ansi, 1)},
      {"DOOR.SYS of 52 lines: the handle on line 36",
       joined(doorSys52("Carl Olsen", "45", "GR", "Vorpex"), "\r\n"),
       file(DropLayout::DoorSys52, CommType::Local, std::nullopt, 38400, "", "Carl Olsen", "Vorpex",
            45, Emulation::Ansi, 4)},
      {"DOOR.SYS of 31 lines: no handle, so the real name",
       [] {
         std::vector<std::string> lines = doorSys52("Ann Berg", "20", "NG", "unused");
         lines.resize(31);
         return joined(lines, "\r\n");
       }(),
       file(DropLayout::DoorSys31, CommType::Local, std::nullopt, 38400, "", "Ann Berg", "Ann Berg",
            20, Emulation::Ascii, 4)},
      {"DOOR.SYS with no minutes line: the seconds of line 18",
       [] {
         std::vector<std::string> lines = doorSys52("Ann Berg", "", "GR", "ann");
         return joined(lines, "\n");
       }(),
       file(DropLayout::DoorSys52, CommType::Local, std::nullopt, 38400, "", "Ann Berg", "ann", 45,
            Emulation::Ansi, 4)},
      {"minutes written as seconds",
       joined({"0", "-1", "0", "BBS", "1", "Real", "Alias", "10", "2700", "1", "1"}, "\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 0, "BBS", "Real", "Alias", 45,
            Emulation::Ansi, 1)},
      {"minutes written as 32699, no limit",
       joined({"0", "-1", "0", "BBS", "1", "Real", "Alias", "10", "32699", "1", "1"}, "\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 0, "BBS", "Real", "Alias",
            std::nullopt, Emulation::Ansi, 1)},
      {"lines missing at the end: what is there is taken",
       joined({"0", "-1", "2400", "BBS", "1", "Real Name"}, "\r\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 2400, "BBS", "Real Name",
            "Real Name", std::nullopt, Emulation::Ansi, 0)},
      {"extra lines past the end, blanks around the values",
       joined({" 2 ", "5", "38400", "BBS", "1", "  Real  ", " Alias ", "10", " 45 ", "1", "6",
               "extra", "more"},
              "\r\n"),
       file(DropLayout::Door32, CommType::Telnet, 5, 38400, "BBS", "Real", "Alias", 45,
            Emulation::Ansi, 6)},
      {"names in CP437, kept as bytes",
       joined({"0", "-1", "0", "BBS", "1", "J\x94rgen \x8e", "\x9b\x9dZ", "10", "45", "1", "1"},
              "\r\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 0, "BBS", "J\x94rgen \x8e",
            "\x9b\x9dZ", 45, Emulation::Ansi, 1)},
      {"an emulation beyond the known is ANSI, a bad node is 0",
       joined({"0", "-1", "0", "BBS", "1", "R", "A", "10", "45", "9", "x"}, "\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 0, "BBS", "R", "A", 45,
            Emulation::Ansi, 0)},
      {"a serial caller on standard input and output",
       joined({"1", "-1", "19200", "BBS", "1", "R", "A", "10", "45", "1", "1"}, "\n"),
       file(DropLayout::Door32, CommType::Local, std::nullopt, 19200, "BBS", "R", "A", 45,
            Emulation::Ansi, 1)},
      {"empty", "", std::nullopt, "empty"},
      {"blank lines only", "\r\n\r\n", std::nullopt, "neither"},
      {"neither layout", "hello\nworld\n", std::nullopt, "neither"},
      {"telnet without a socket", joined({"2", "-1", "38400"}, "\n"), std::nullopt,
       "no socket handle"},
      {"a handle that is no number", joined({"2", "five", "38400"}, "\n"), std::nullopt,
       "no number"},
      {"a serial port handle", joined({"1", "3", "19200"}, "\n"), std::nullopt, "serial"},
  };
  return table;
}

TEST(DropFile, EachBoardsLayoutAndItsStrays) {
  for (const DropCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const program::DropFileReading reading = program::readDropFile(c.bytes);
    // Refused rows end here, since they have no value to compare. The error must contain the row's
    // fragment and stay on one line.
    if (!c.expected) {
      EXPECT_FALSE(reading.file);
      EXPECT_NE(reading.error.find(c.errorHas), std::string::npos) << reading.error;
      EXPECT_EQ(reading.error.find('\n'), std::string::npos) << "one line";
      continue;
    }
    // Must be an ASSERT, because the next statement dereferences the result. A failure leaves the
    // whole test, so the rows after it are not checked in that run.
    ASSERT_TRUE(reading.file) << reading.error;
    const DropFile& got = *reading.file;
    const DropFile& want = *c.expected;
    EXPECT_EQ(got.layout, want.layout);
    EXPECT_EQ(got.comm, want.comm);
    // An empty optional differs from one holding 0, so the row with handle 0 on a pty fails if
    // that 0 is kept as a connection.
    EXPECT_EQ(got.connection, want.connection);
    EXPECT_EQ(got.baud, want.baud);
    EXPECT_EQ(got.board, want.board);
    // Compared byte by byte: the CP437 names must arrive unconverted, with 0x94 still a single
    // byte.
    EXPECT_EQ(got.realName, want.realName);
    EXPECT_EQ(got.alias, want.alias);
    // No limit is an empty optional and must not be confused with 0 minutes left.
    EXPECT_EQ(got.minutesLeft, want.minutesLeft);
    // For door32.sys, 0 means Ascii, while 1, the unknown 9 and a missing line are expected as
    // Ansi. In DOOR.SYS, GR gives Ansi and NG gives Ascii.
    EXPECT_EQ(got.emulation, want.emulation);
    // A node line that is missing or holds no number, such as x, is expected as 0.
    EXPECT_EQ(got.node, want.node);
  }
}

}  // namespace
