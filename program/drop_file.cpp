/*
 * Turns the bytes of a door's drop file into a DropFile record, or into one line saying why that
 * failed. readDropFile splits the bytes into lines, judges the layout by the first of them and
 * hands the whole list to door32 or doorSys, which pick their fields by line number. Text travels
 * as views into the caller's bytes and is copied when it lands in the record, so the buffer has to
 * live just as long as the call. Nothing is kept between calls.
 */
#include "program/drop_file.hpp"

#include <vector>

namespace program {

namespace {

// Lines, counted from 1 as the layouts number them.
constexpr std::size_t kDoor32CommType = 1;
constexpr std::size_t kDoor32Handle = 2;
constexpr std::size_t kDoor32Baud = 3;
constexpr std::size_t kDoor32Board = 4;
constexpr std::size_t kDoor32RealName = 6;
constexpr std::size_t kDoor32Alias = 7;
constexpr std::size_t kDoor32Minutes = 9;
constexpr std::size_t kDoor32Emulation = 10;
constexpr std::size_t kDoor32Node = 11;

constexpr std::size_t kDoorSysBaud = 2;
constexpr std::size_t kDoorSysNode = 4;
constexpr std::size_t kDoorSysRealName = 10;
constexpr std::size_t kDoorSysSeconds = 18;
constexpr std::size_t kDoorSysMinutes = 19;
constexpr std::size_t kDoorSysGraphics = 20;
// Past the end of a 31-line file, so line() gives an empty alias there and doorSys falls back on
// the real name.
constexpr std::size_t kDoorSysAlias = 36;
// The lines the older layout has; the newer adds the alias and more.
constexpr std::size_t kDoorSysShortLines = 31;

constexpr std::string_view kPortPrefix = "COM";

// Minutes a board writes for "no limit", and anything above: more than
// three weeks is no limit of a call.
constexpr long kNoLimitMinutes = 32000;
// More minutes than a day has are seconds (a board that writes the
// seconds where the minutes belong).
constexpr long kMinutesInADay = 24 * 60;
constexpr long kSecondsPerMinute = 60;

constexpr std::string_view kEmpty = "the drop file is empty";
constexpr std::string_view kUnknownLayout =
    "the drop file is neither door32.sys nor DOOR.SYS (its first line is neither a comm type "
    "0, 1 or 2 nor a port such as COM1:)";
constexpr std::string_view kBadHandle = "the drop file's connection handle (line 2) is no number";
constexpr std::string_view kTelnetWithoutHandle =
    "the drop file says telnet (comm type 2) but gives no socket handle (line 2)";
constexpr std::string_view kSerial =
    "the drop file says serial (comm type 1); run the door on standard input and output "
    "instead (comm type 0)";

constexpr long kNoDescriptor = -1;
constexpr long kStandardStreams = 0;

// The views point into `bytes` and last no longer than it does. A newline at the very end opens no
// further line, but blank lines in the middle are kept, since fields are found by counting.
std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // A last line without a newline has to take all the rest: npos + 1 wraps to 0, which would
    // remove nothing and keep the loop going for good.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Line `number` (from 1), trimmed; empty when the file is shorter.
std::string_view line(const std::vector<std::string_view>& lines, std::size_t number) {
  return number <= lines.size() ? trimmed(lines[number - 1]) : std::string_view();
}

// A whole number, perhaps negative; nothing for anything else.
std::optional<long> number(std::string_view text) {
  // Digits only, after at most one minus: "-1" gives -1, while "", "-" and "+5" give nothing.
  // Blanks are refused too, so the text has to be trimmed first.
  constexpr long kDecimal = 10;
  constexpr long kLargest = 1'000'000'000;
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > kLargest) return std::nullopt;
    value = value * kDecimal + (c - '0');
  }
  return negative ? -value : value;
}

long numberOr(std::string_view text, long fallback) {
  return number(text).value_or(fallback);
}

// The leading digits of a baud line such as "38400" or "38400,N,8,1".
long baudOf(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Text without leading digits leaves an empty piece and so gives 0, not known.
  return numberOr(text.substr(0, digits), 0);
}

// No number stays no limit, 0 or less becomes 0 minutes, and 1 to 1440 are taken as written. From
// 1441 to 31999 the number is read as seconds and rounded up: 3600 gives (3600 + 59) / 60 = 60.
std::optional<long> minutesFrom(std::optional<long> written) {
  if (!written || *written <= 0) return written ? std::optional<long>(0) : std::nullopt;
  // Has to come before the seconds test, which 32000 would also pass, leaving the caller 534
  // minutes instead of no limit.
  if (*written >= kNoLimitMinutes) return std::nullopt;
  if (*written > kMinutesInADay) return (*written + kSecondsPerMinute - 1) / kSecondsPerMinute;
  return written;
}

// `upper` must already be in capitals, since only the letters of `text` are raised.
bool upperEquals(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool startsUpper(std::string_view text, std::string_view upper) {
  return text.size() >= upper.size() && upperEquals(text.substr(0, upper.size()), upper);
}

DropFileReading door32(const std::vector<std::string_view>& lines) {
  DropFile file;
  file.layout = DropLayout::Door32;
  // Dereferenced without a test: readDropFile calls door32 only after the first line has proved to
  // be 0, 1 or 2.
  const long comm = *number(line(lines, kDoor32CommType));
  file.comm = comm == 2 ? CommType::Telnet : comm == 1 ? CommType::Serial : CommType::Local;
  const std::string_view handleText = line(lines, kDoor32Handle);
  // A missing or blank handle line counts as -1, but text that is no number is refused.
  const std::optional<long> handle =
      handleText.empty() ? std::optional<long>(kNoDescriptor) : number(handleText);
  if (!handle) return {std::nullopt, std::string(kBadHandle)};
  const bool standardStreams = *handle == kNoDescriptor || *handle == kStandardStreams;
  if (file.comm == CommType::Telnet) {
    if (standardStreams || *handle < 0) return {std::nullopt, std::string(kTelnetWithoutHandle)};
    file.connection = *handle;
  } else if (file.comm == CommType::Serial && !standardStreams) {
    // Serial with a handle of its own, say 5, ends here; with -1, 0 or none it goes on and becomes
    // Local. A local caller's handle is read but not stored.
    return {std::nullopt, std::string(kSerial)};
  }
  // A serial or local caller on standard input and output is a local one.
  if (file.comm == CommType::Serial) file.comm = CommType::Local;
  file.baud = baudOf(line(lines, kDoor32Baud));
  file.board = line(lines, kDoor32Board);
  file.realName = line(lines, kDoor32RealName);
  file.alias = line(lines, kDoor32Alias);
  if (file.alias.empty()) file.alias = file.realName;
  file.minutesLeft = minutesFrom(number(line(lines, kDoor32Minutes)));
  // A missing or unreadable line counts as 1, Ansi, as does a number outside 0 to 4. The cast
  // relies on the enumerators of Emulation keeping the order of the file's numbers.
  const long emulation = numberOr(line(lines, kDoor32Emulation), 1);
  file.emulation = emulation >= 0 && emulation <= static_cast<long>(Emulation::MaxGraphics)
                       ? static_cast<Emulation>(emulation)
                       : Emulation::Ansi;
  file.node = numberOr(line(lines, kDoor32Node), 0);
  return {file, {}};
}

DropFileReading doorSys(const std::vector<std::string_view>& lines) {
  DropFile file;
  file.layout = lines.size() > kDoorSysShortLines ? DropLayout::DoorSys52 : DropLayout::DoorSys31;
  // A door started by DOOR.SYS talks on standard input and output, the
  // port (COM0: for a caller at the board itself) notwithstanding.
  file.comm = CommType::Local;
  file.baud = baudOf(line(lines, kDoorSysBaud));
  file.node = numberOr(line(lines, kDoorSysNode), 0);
  file.realName = line(lines, kDoorSysRealName);
  file.alias = line(lines, kDoorSysAlias);
  if (file.alias.empty()) file.alias = file.realName;
  std::optional<long> minutes = minutesFrom(number(line(lines, kDoorSysMinutes)));
  if (line(lines, kDoorSysMinutes).empty()) {
    // Read only when the minutes line is blank, so minutes win where both are given. 90 seconds
    // round up to (90 + 59) / 60 = 2 minutes; missing, negative or unreadable seconds leave no
    // limit.
    if (const auto seconds = number(line(lines, kDoorSysSeconds)); seconds && *seconds >= 0) {
      minutes = (*seconds + kSecondsPerMinute - 1) / kSecondsPerMinute;
    }
  }
  file.minutesLeft = minutes;
  const std::string_view graphics = line(lines, kDoorSysGraphics);
  file.emulation = upperEquals(graphics, "NG") || upperEquals(graphics, "7E") ? Emulation::Ascii
                   : upperEquals(graphics, "RIP")                             ? Emulation::Rip
                                                                              : Emulation::Ansi;
  return {file, {}};
}

}  // namespace

DropFileReading readDropFile(std::string_view bytes) {
  const std::vector<std::string_view> lines = splitLines(bytes);
  const std::string_view first = line(lines, 1);
  // A blank first line with more lines after it is not an empty file; it falls through to the
  // unknown layout.
  if (first.empty() && lines.size() <= 1) return {std::nullopt, std::string(kEmpty)};
  if (startsUpper(first, kPortPrefix)) return doorSys(lines);
  if (const auto comm = number(first); comm && *comm >= 0 && *comm <= 2) return door32(lines);
  return {std::nullopt, std::string(kUnknownLayout)};
}

}  // namespace program
