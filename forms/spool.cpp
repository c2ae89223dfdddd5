/*
 * Names, bounds and logs the applications in a shared spool directory. refusal() measures the
 * spool and lets spoolRefusal() compare it with the limits; save() writes the content once, then
 * offers it to one candidate name after another until a publish succeeds. Both report through
 * log(), which builds a single quoted text line and appends it. The functions outside SpoolStore
 * depend only on their arguments, so names, limits and log lines can be worked out without
 * touching a disk.
 */
#include "forms/spool.hpp"

#include <array>
#include <utility>

#include "console/cp437.hpp"
#include "forms/application_file.hpp"

namespace forms {

namespace {

constexpr char kStandIn = '_';
constexpr std::string_view kSuffixStem = "-ZPH";
constexpr std::string_view kExtension = ".APP";
constexpr int kTwoDigits = 10;  // numbers up to 99 take two digits, and so on
constexpr int kDecimal = 10;

// Indexed by the numeric value of FormKind, so the order must follow the enumerators and a new
// kind needs an entry here.
constexpr std::array<std::string_view, 4> kKindNames{"Artist", "Courier", "DistroSite", "Coder"};

constexpr std::string_view kSpoolFull =
    "This board takes no more applications for now: its spool is full.";
constexpr std::string_view kDiskNearlyFull =
    "This board takes no more applications for now: its disk is nearly full.";

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstHighByte = 0x80;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr unsigned kNibble = 4;
constexpr unsigned kNibbleMask = 0xF;

std::string decimal(int number, int width) {
  std::string digits;
  // Runs until the number is used up and the width is reached: 7 at width 2 gives "07", and 0
  // gives "00" rather than nothing.
  for (; number > 0 || static_cast<int>(digits.size()) < width; number /= kDecimal) {
    digits.insert(digits.begin(), static_cast<char>('0' + number % kDecimal));
  }
  return digits;
}

// The limit starts at 100 and grows tenfold: 99 stays at 2 digits, 100 gives 3, 1000 gives 4.
int digitsOf(int number) {
  int digits = 2;
  for (int limit = kTwoDigits * kTwoDigits; number >= limit; limit *= kDecimal) ++digits;
  return digits;
}

}  // namespace

std::string spoolFileName(std::string_view handle, int number) {
  std::string name(handle.substr(0, kHandleCharactersInName));
  for (char& c : name) {
    // Capitals come first, so the name rule judges the character that will really stand in the
    // name.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!nameCharacterAccepted(static_cast<unsigned char>(c))) c = kStandIn;
  }
  if (number == 0) {
    name += kSuffixStem;
  } else {
    // Stem and number together always fill six characters up to kLastSpoolNumber: 7 gives
    // "-ZPH07", 100 gives "-ZP100", 9999 gives "-Z9999".
    const int digits = digitsOf(number);
    // Each digit past the second takes the place of a letter of "-ZPH".
    name += kSuffixStem.substr(0, kSuffixStem.size() - static_cast<std::size_t>(digits - 2));
    name += decimal(number, digits);
  }
  name += kExtension;
  return name;
}

std::optional<std::string> spoolRefusal(const SpoolUsage& usage, const SpoolLimits& limits) {
  // Reaching a limit already refuses: with a limit of 1000 files, the 1000th is accepted and the
  // next is not.
  if (usage.files >= limits.files || usage.bytes >= limits.bytes) return std::string(kSpoolFull);
  if (usage.freeBytes < limits.freeBytes) return std::string(kDiskNearlyFull);
  return std::nullopt;
}

std::string logField(std::string_view cp437) {
  std::string field = "\"";
  for (char c : cp437) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // be taken for controls.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      field += '\\';
      field += c;
    } else if (byte < kFirstPrintable || byte == kDelete) {
      field += "\\x";
      // High nibble first: byte 0x1B becomes \x1B.
      field += kHexDigits[byte >> kNibble];
      field += kHexDigits[byte & kNibbleMask];
    } else if (byte >= kFirstHighByte) {
      console::cp437::appendUtf8(field, console::cp437::glyph(byte));
    } else {
      field += c;
    }
  }
  field += '"';
  return field;
}

std::string spoolLogLine(std::string_view time, const SpoolCaller& caller, FormKind kind,
                         std::string_view outcome, bool refused) {
  std::string line(time);
  line += " node=" + logField(caller.node);
  line += " user=" + logField(caller.user);
  line += " kind=";
  line += kKindNames[static_cast<std::size_t>(kind)];
  line += refused ? " refused=" : " file=";
  line += logField(outcome);
  line += '\n';
  return line;
}

std::optional<std::string> SpoolStore::refusal(FormKind kind) {
  SpoolUsage usage;
  std::optional<std::string> why;
  // A spool that cannot be measured is treated as a nearly full disk, so the form is turned away
  // rather than let through unchecked.
  if (spool_.usage(usage) != FileError::None) {
    why = std::string(kDiskNearlyFull);
  } else {
    why = spoolRefusal(usage, limits_);
  }
  // A log that has outgrown the spool's bytes takes no further line of a
  // refusal: callers who are turned away cannot fill the disk with them.
  if (why && usage.bytes < limits_.bytes && usage.freeBytes >= limits_.freeBytes) {
    log(kind, *why, true);
  }
  return why;
}

SavedFile SpoolStore::save(FormKind kind, const FormTables& tables) {
  const std::string_view handle = tables.answers[0];
  SavedFile saved;
  FileError lastError = FileError::None;
  const auto failure =
      writeAndPublish(fs_, applicationFileContent(kind, tables), [&](const std::string& temporary) {
        for (int number = 0; number <= kLastSpoolNumber; ++number) {
          std::string name = spoolFileName(handle, number);
          lastError = spool_.publish(temporary, hostFileName(name));
          // Only a taken name moves on to the next number; any other error ends the search, since
          // another name would not cure it.
          if (lastError == FileError::Exists) continue;
          if (lastError == FileError::None) saved.name = std::move(name);
          return lastError;
        }
        return FileError::NoSpace;  // every name of the shape is taken
      });
  if (failure) {
    saved.failure = fileErrorReport(*failure);
    return saved;
  }
  log(kind, saved.name, false);
  return saved;
}

void SpoolStore::log(FormKind kind, std::string_view outcome, bool refused) {
  // The application is saved whether or not its line can be written.
  spool_.append(std::string(kSpoolLogName),
                spoolLogLine(spool_.localTime(), caller_, kind, outcome, refused));
}

}  // namespace forms
