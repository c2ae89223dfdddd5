// The drop file a bulletin board system writes for a door it starts: who
// the caller is, how they are connected and how long they may stay. Two
// layouts are read: door32.sys (11 lines) and DOOR.SYS (52 lines, or the
// older 31). Sysops' real files stray from both, so the reading is
// forgiving: LF or CR LF line ends, lines missing at the end or added past
// it, a connection handle of -1 for a door on standard input and output,
// minutes left given as seconds or as a "no limit" number, names in CP437.
// Pure: the bytes in, the record or one line of why not out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace program {

enum class DropLayout { Door32, DoorSys52, DoorSys31 };

// door32.sys's comm types; DOOR.SYS's COM0: is Local.
enum class CommType { Local, Serial, Telnet };

// How the caller's terminal draws, as door32.sys numbers it; DOOR.SYS's
// GR is Ansi, NG and 7E Ascii, RIP Rip.
enum class Emulation { Ascii, Ansi, Avatar, Rip, MaxGraphics };

struct DropFile {
  DropLayout layout = DropLayout::Door32;
  CommType comm = CommType::Local;
  // The connection's descriptor (socket handle) for a telnet caller; none
  // for standard input and output (-1 or 0 in the file).
  std::optional<long> connection;
  long baud = 0;      // 0: not known
  std::string board;  // the board software, as it names itself
  std::string realName;
  std::string alias;  // the caller's handle on the board; the real name where the file has none
  // Minutes the caller has left; none when the board sets no limit.
  std::optional<long> minutesLeft;
  Emulation emulation = Emulation::Ansi;
  long node = 0;
};

struct DropFileReading {
  std::optional<DropFile> file;
  std::string error;  // one line, without its newline, when there is no file
};

DropFileReading readDropFile(std::string_view bytes);

}  // namespace program
