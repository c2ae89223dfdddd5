/*
 * Turns the command line into a Command and answers the commands that don't run the program. One
 * table, kOptions, feeds the letters and long options given to getopt_long, the names in error
 * messages and the rows of the help, so these stay in step. parseCommandLine works through
 * getopt_long's global state (optind, optarg, optopt) and returns filled options or another
 * action, with an error line for a mistake. answer() then prints the help, the version or that
 * error and gives the exit status.
 */
#include "program/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace program {

namespace {

constexpr std::string_view kProgramName = "appgen";
constexpr std::string_view kVersion = APPGEN_VERSION;

constexpr std::string_view kUsageLine = "Usage: appgen [OPTION]...";
constexpr std::string_view kDescription =
    "Apply to join the art group ZEPHRiON as an artist, a courier, a distribution\n"
    "site or a coder: a menu over an ANSI-art picture leads through the questions\n"
    "of each form, and the answers are written to an application file (for\n"
    "example AB-ZPH.APP) in the current directory.\n";
constexpr std::string_view kOptionsHeading = "Options:";
constexpr std::string_view kSeeManual = "Keys, files and examples: man appgen";
constexpr std::string_view kHelpHint = "; try 'appgen --help'";

// Pairs a word typed on the command line with its value. The same tables serve readValue and the
// lists in help and errors, so a word added to one is accepted and shown alike.
template <typename T>
struct Spelling {
  std::string_view text;
  T value;
};

constexpr std::array<Spelling<Palette>, 3> kPalettes{{
    {"cga", Palette::Cga},
    {"ansi", Palette::Ansi},
    {"mono", Palette::Mono},
}};
constexpr std::array<Spelling<ConsoleWay>, 2> kConsoleWays{{
    {"vt", ConsoleWay::Vt},
    {"cells", ConsoleWay::Cells},
}};
constexpr std::array<Spelling<Charset>, 2> kCharsets{{
    {"utf-8", Charset::Utf8},
    {"cp437", Charset::Cp437},
}};

// Option codes past every character, for options with no short form.
enum Code : int {
  kHelp = 'h',
  kVersionCode = 'V',
  // Starts at 256 because getopt_long returns short letters, '?' and ':' through the same int as
  // these codes.
  kPlain = 256,
  kFullScreen,
  kNoMouse,
  kPalette,
  kCharset,
  kConsole,
  kSpool,
  kSpoolFiles,
  kSpoolBytes,
  kSpoolFree,
  kDoor,
  kTelnet,
  kBaud,
  kIdle,
  kLifetime,
};

// A new option needs a Code, a row in kOptions and a case in parseCommandLine; without the case it
// falls to the default branch and ends as a usage error.
struct OptionEntry {
  const char* name;
  Code code;
  // When set, the code itself is the letter, so it has to be a character.
  bool shortForm;
  bool takesValue;
  std::string_view help;
  // What the value is called in the help, for a value that is no spelling.
  std::string_view valueName = {};
};

// The count must match the rows: a spare one would have a null name, which ends getopt_long's
// table early and can't be made into a string. The help lists the options in this order.
constexpr std::array<OptionEntry, 17> kOptions{{
    {"plain", kPlain, false, false, "line by line, for screen readers and scripts"},
    {"full-screen", kFullScreen, false, false, "the full screen even where TERM is dumb or unset"},
    {"no-mouse", kNoMouse, false, false, "leave the mouse to the terminal's own selection"},
    {"palette", kPalette, false, true, "the PC's own colours, the terminal's 16, or none"},
    {"charset", kCharset, false, true, "the characters the terminal sends and shows"},
    {"console", kConsole, false, true, "on Windows: VT sequences or the console's cells"},
    {"door", kDoor, false, true, "run as a board's door, told by its drop file", "FILE"},
    {"telnet", kTelnet, false, false, "serve the telnet connection on standard input and output"},
    {"baud", kBaud, false, true, "pace the screens to a line of N bits a second", "N"},
    {"idle", kIdle, false, true, "end a session after so long without a key (5)", "MINUTES"},
    {"lifetime", kLifetime, false, true, "end a session after so long in all", "MINUTES"},
    {"spool", kSpool, false, true, "save into DIR, never replacing an application", "DIR"},
    {"spool-files", kSpoolFiles, false, true, "the spool takes at most N applications (1000)", "N"},
    {"spool-bytes", kSpoolBytes, false, true, "... and at most SIZE bytes with its log (16M)",
     "SIZE"},
    {"spool-free", kSpoolFree, false, true, "... while its disk keeps SIZE bytes free (32M)",
     "SIZE"},
    {"help", kHelp, true, false, "show this help and exit"},
    {"version", kVersionCode, true, false, "show the name and version and exit"},
}};

// A count, or a size with an optional K, M or G (powers of 1024).
struct Multiplier {
  char letter;
  unsigned shift;
};
constexpr std::array<Multiplier, 3> kMultipliers{{{'K', 10}, {'M', 20}, {'G', 30}}};
constexpr std::uint64_t kDecimalBase = 10;

// With `size` set, one closing K, M or G in either case is taken off and applied at the end: "16M"
// gives 16 << 20 = 16777216. Without it a letter is refused like any other non-digit. Signs,
// blanks, an empty text and a lone "M" give nothing.
std::optional<std::uint64_t> readNumber(std::string_view text, bool size) {
  unsigned shift = 0;
  if (size && !text.empty()) {
    for (const Multiplier& m : kMultipliers) {
      if (text.back() == m.letter || text.back() == m.letter - 'A' + 'a') {
        shift = m.shift;
        text.remove_suffix(1);
        break;
      }
    }
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMost = std::uint64_t{1} << 62;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * kDecimalBase + static_cast<std::uint64_t>(c - '0');
    if (value >= kMost) return std::nullopt;
  }
  // Keeps the shifted result below 2 to the 62nd; with G, the number in front has to be below
  // 4294967296.
  if (shift > 0 && value >= (kMost >> shift)) return std::nullopt;
  return value << shift;
}

// The spellings of an option's values: joined by "|" for the help, by " or "
// for a message.
std::string spellings(Code code, std::string_view separator) {
  std::string joined;
  // Generic because each table has its own value type.
  auto join = [&](const auto& table) {
    for (const auto& spelling : table) {
      if (!joined.empty()) joined += separator;
      joined += spelling.text;
    }
  };
  if (code == kPalette) join(kPalettes);
  if (code == kCharset) join(kCharsets);
  if (code == kConsole) join(kConsoleWays);
  for (const auto& entry : kOptions) {
    // A valueName replaces the list, so --door gives "FILE" whatever the separator, while
    // --palette with "|" gives "cga|ansi|mono".
    if (entry.code == code && !entry.valueName.empty()) joined = entry.valueName;
  }
  return joined;
}

// The short options for getopt_long: a leading colon tells a missing value
// apart from an unknown option.
std::string shortOptions() {
  std::string letters = ":";
  for (const OptionEntry& entry : kOptions) {
    if (entry.shortForm) letters += static_cast<char>(entry.code);
  }
  return letters;
}

std::array<option, kOptions.size() + 1> longOptions() {
  std::array<option, kOptions.size() + 1> table{};
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    // The null flag makes getopt_long return the code itself instead of storing it through a
    // pointer.
    table[i] = {kOptions[i].name, kOptions[i].takesValue ? required_argument : no_argument, nullptr,
                kOptions[i].code};
  }
  return table;  // ends in an all-zero entry
}

std::string optionName(Code code) {
  for (const OptionEntry& entry : kOptions) {
    if (entry.code == code) return std::string("--") + entry.name;
  }
  return {};
}

// An argument as a usage error shows it: control characters, the C1
// controls, bytes that are no UTF-8 and the backslash are written as \xHH
// (\\), so that nothing typed on the command line reaches the terminal as
// a control (a title set, a screen cleared) through the error.
std::string shown(std::string_view argument) {
  constexpr std::string_view kHex = "0123456789abcdef";
  constexpr unsigned char kFirstPrintable = 0x20;
  constexpr unsigned char kDelete = 0x7F;
  constexpr char32_t kLastC1 = 0x9F;
  std::string out;
  auto escapeByte = [&](unsigned char byte) {
    out.append("\\x").push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  };
  for (std::size_t at = 0; at < argument.size();) {
    const auto byte = static_cast<unsigned char>(argument[at]);
    // Doubled so that the two cases stay apart: a typed backslash followed by x1b shows as \\x1b,
    // a real escape character as \x1b.
    if (byte == '\\') {
      out.append("\\\\");
      ++at;
      continue;
    }
    if (byte < 0x80) {
      if (byte < kFirstPrintable || byte == kDelete) {
        escapeByte(byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++at;
      continue;
    }
    // A whole UTF-8 character of U+00A0 or above is shown as it is.
    const int length = byte >= 0xF0 && byte <= 0xF4   ? 4
                       : byte >= 0xE0 && byte <= 0xEF ? 3
                       : byte >= 0xC2 && byte <= 0xDF ? 2
                                                      : 0;
    // The shift leaves the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 that is 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    char32_t value = byte & (0x7F >> length);
    // The length is tested before the loop reads on, so a character cut short by the end of the
    // argument is never read past it.
    bool whole = length > 0 && at + static_cast<std::size_t>(length) <= argument.size();
    for (int i = 1; whole && i < length; ++i) {
      const auto next = static_cast<unsigned char>(argument[at + static_cast<std::size_t>(i)]);
      whole = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest value that needs so many bytes. The overlong E0 80 80
    // decodes to 0, below 0x800, and is escaped.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (whole && value >= kSmallest[length] && value > kLastC1 && value <= 0x10FFFF &&
        (value < 0xD800 || value > 0xDFFF)) {
      out.append(argument.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      // Only this byte is escaped and the next is judged afresh, so a whole character right after
      // a broken one is still shown.
      escapeByte(byte);
      ++at;
    }
  }
  return out;
}

// The long options whose names begin with `prefix` (an abbreviation).
std::vector<std::string> optionsStartingWith(std::string_view prefix) {
  std::vector<std::string> found;
  for (const OptionEntry& entry : kOptions) {
    if (std::string_view(entry.name).starts_with(prefix)) {
      found.push_back(std::string("--") + entry.name);
    }
  }
  return found;
}

// Starts from a fresh Command, so options read before the mistake are not carried along. The
// newline is left to answer().
Command usageError(std::string message) {
  Command command;
  command.action = Action::UsageError;
  command.error = std::string(kProgramName) + ": " + message + std::string(kHelpHint);
  return command;
}

// A value `code` does not take, shown as usage errors show arguments, and
// what it takes.
Command badValue(Code code, std::string_view value, std::string_view takes) {
  // Only the typed value passes through shown(); `takes` is the program's own wording.
  return usageError("bad value '" + shown(value) + "' for " + optionName(code) + " (" +
                    std::string(takes) + ")");
}

// The match is exact, so "CGA" is refused. When nothing matches, `value` stays as it was.
template <typename T, std::size_t N>
bool readValue(const std::array<Spelling<T>, N>& table, std::string_view text,
               std::optional<T>& value) {
  // std::find_if, not std::ranges::find: the page's C++ library lacks the latter.
  const auto found = std::find_if(table.begin(), table.end(), [text](const Spelling<T>& spelling) {
    return spelling.text == text;
  });
  if (found == table.end()) return false;
  value = found->value;
  return true;
}

// The argument getopt_long stopped at: the element it has just passed.
std::string_view lastArgument(int argc, char* argv[]) {
  return optind > 0 && optind <= argc ? std::string_view(argv[optind - 1]) : std::string_view();
}

// What an option that getopt_long refused is called on the command line.
std::string refusedName(int argc, char* argv[]) {
  const std::string_view argument = lastArgument(argc, argv);
  if (argument.starts_with("--")) return std::string(argument.substr(0, argument.find('=')));
  return std::string("-") + static_cast<char>(optopt);
}

bool writeAll(std::FILE* stream, const std::string& text) {
  // The flush belongs to the test: stdio buffers the text, and a full disk may show only when the
  // buffer is written out.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

// Minutes, perhaps with a fraction ("5", "0.5"), above zero and at most a
// year, to the millisecond.
std::optional<console::Duration> readMinutes(std::string_view text) {
  constexpr std::uint64_t kMillisecondsPerMinute = 60'000;
  constexpr std::uint64_t kMostMinutes = 366ULL * 24 * 60;
  constexpr std::size_t kMostDecimals = 3;
  const std::size_t point = text.find('.');
  // Without a point, substr takes npos as everything, so the whole text is read. ".5" is refused
  // because nothing stands before the point.
  const auto whole = readNumber(text.substr(0, point), false);
  // Also keeps the product below small: 527040 minutes are 31622400000 milliseconds.
  if (!whole || *whole > kMostMinutes) return std::nullopt;
  std::uint64_t thousandths = 0;
  if (point != std::string_view::npos) {
    std::string fraction(text.substr(point + 1));
    // "5." and a fourth decimal are refused, not rounded away.
    if (fraction.empty() || fraction.size() > kMostDecimals) return std::nullopt;
    // Zeros on the right turn the digits into thousandths: "0.5" becomes 500, so 500 * 60000 /
    // 1000 = 30000 ms, and "0.05" becomes "050", 3000 ms.
    fraction.resize(kMostDecimals, '0');
    const auto digits = readNumber(fraction, false);
    if (!digits) return std::nullopt;
    thousandths = *digits;
  }
  constexpr std::uint64_t kThousand = 1000;
  const std::uint64_t ms =
      *whole * kMillisecondsPerMinute + thousandths * kMillisecondsPerMinute / kThousand;
  // Tested on the sum, so "0" and "0.000" fail while "0.001" passes with 60 ms.
  if (ms == 0) return std::nullopt;
  return console::Duration(static_cast<console::Duration::rep>(ms));
}

}  // namespace

Command parseCommandLine(int argc, char* argv[]) {
  Command command;
  const std::string letters = shortOptions();
  const auto table = longOptions();
  optind = 0;  // starts afresh, in case the command line is read twice
  opterr = 0;  // the messages are ours
  for (;;) {
    // Gives a Code, ':' for a missing value, '?' for a refused option or -1 at the end. optarg and
    // optopt describe this call alone, so they are used before the next.
    const int code = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr);
    if (code == -1) break;
    switch (code) {
      case kHelp:
        // Later arguments go unread: "--help --bogus" shows the help, "--bogus --help" the error.
        command.action = Action::Help;
        return command;
      case kVersionCode:
        command.action = Action::Version;
        return command;
      case kPlain:
        command.options.plain = true;
        break;
      case kFullScreen:
        command.options.fullScreen = true;
        break;
      case kNoMouse:
        command.options.noMouse = true;
        break;
      case kPalette:
        // An option given twice keeps its later value.
        if (!readValue(kPalettes, optarg, command.options.palette)) {
          return badValue(kPalette, optarg, spellings(kPalette, " or "));
        }
        break;
      case kCharset:
        if (!readValue(kCharsets, optarg, command.options.charset)) {
          return badValue(kCharset, optarg, spellings(kCharset, " or "));
        }
        break;
      case kConsole:
        if (!readValue(kConsoleWays, optarg, command.options.console)) {
          return badValue(kConsole, optarg, spellings(kConsole, " or "));
        }
        break;
      case kSpool:
        // getopt_long lets an empty value through, as in "--spool=", so it is caught here.
        if (*optarg == '\0') return usageError("--spool needs a directory");
        command.options.spool = optarg;
        break;
      case kDoor:
        if (*optarg == '\0') return usageError("--door needs a drop file");
        command.options.door = optarg;
        break;
      case kTelnet:
        command.options.telnet = true;
        break;
      case kBaud: {
        const auto value = readNumber(optarg, false);
        // This bound also makes the value fit a long of 32 bits for the cast below.
        constexpr std::uint64_t kFastest = 100'000'000;
        if (!value || *value == 0 || *value > kFastest) {
          return badValue(kBaud, optarg, "bits a second, such as 9600");
        }
        command.options.baud = static_cast<long>(*value);
        break;
      }
      case kIdle:
      case kLifetime: {
        const auto value = readMinutes(optarg);
        if (!value) {
          return badValue(static_cast<Code>(code), optarg, "minutes above 0, such as 5 or 0.5");
        }
        (code == kIdle ? command.options.idle : command.options.lifetime) = value;
        break;
      }
      case kSpoolFiles:
      case kSpoolBytes:
      case kSpoolFree: {
        // A count takes no letter: --spool-files=1K is refused, while --spool-bytes=1K gives 1024.
        // Zero is accepted for all three.
        const auto value = readNumber(optarg, code != kSpoolFiles);
        if (!value) {
          return badValue(static_cast<Code>(code), optarg,
                          code == kSpoolFiles ? "a number" : "a number of bytes, K, M or G");
        }
        (code == kSpoolFiles   ? command.options.spoolFiles
         : code == kSpoolBytes ? command.options.spoolBytes
                               : command.options.spoolFree) = value;
        break;
      }
      case ':': {
        // optopt holds the code of the option that lacks its value, so "--door" at the end of the
        // line gives "option '--door' needs a value (FILE)".
        const auto withoutValue = static_cast<Code>(optopt);
        return usageError("option '" + optionName(withoutValue) + "' needs a value (" +
                          spellings(withoutValue, " or ") + ")");
      }
      default: {
        // An option given a value it does not take is known by its code;
        // an unknown one has none, or is an unknown letter.
        const std::string name = refusedName(argc, argv);
        // For a long option optopt is its code when only the value was unwanted, as in
        // --plain=yes, and 0 when the name was unknown or ambiguous.
        if (optopt != 0 && name.starts_with("--")) {
          return usageError("option '" + shown(name) + "' takes no value");
        }
        // getopt_long takes an abbreviation of one option; one that begins
        // several is ambiguous, not unknown.
        if (name.starts_with("--")) {
          const std::vector<std::string> candidates = optionsStartingWith(name.substr(2));
          // "--spool-" fits three names and is told as "--spool-files, --spool-bytes or
          // --spool-free". With no candidate the option is unknown.
          if (candidates.size() > 1) {
            std::string named;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
              named += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
            }
            return usageError("option '" + shown(name) + "' is ambiguous: " + named);
          }
        }
        return usageError("unknown option '" + shown(name) + "'");
      }
    }
  }
  // Checked after the loop, since the two may come in either order.
  if (command.options.telnet && command.options.door) {
    return usageError("--telnet and --door do not go together");
  }
  // Once the loop has ended, optind points at the first argument that is no option. The program
  // takes none, and only that first one is named.
  if (optind < argc) return usageError("unexpected argument '" + shown(argv[optind]) + "'");
  return command;
}

// Goes over the options twice, first to build the names and find the widest, then to print,
// because the help column can't be placed until all the names are measured.
std::string usageText() {
  struct Row {
    std::string names;
    std::string_view help;
  };
  std::vector<Row> rows;
  std::size_t width = 0;
  for (const OptionEntry& entry : kOptions) {
    // The four blanks are as wide as "-h, ", so the long names line up.
    std::string names = entry.shortForm ? std::string("-") + static_cast<char>(entry.code) + ", "
                                        : std::string("    ");
    names.append("--").append(entry.name);
    if (entry.takesValue) names.append("=").append(spellings(entry.code, "|"));
    // Has to come before the move below, after which the size of `names` can't be relied on.
    width = std::max(width, names.size());
    rows.push_back({std::move(names), entry.help});
  }
  constexpr std::size_t kIndent = 2;
  constexpr std::size_t kGap = 2;
  std::string text;
  text.append(kUsageLine).append("\n").append(kDescription).append("\n");
  text.append(kOptionsHeading).append("\n");
  for (const Row& row : rows) {
    // `width` is the largest size, so the subtraction can't wrap below zero, and the widest row
    // still gets the gap of two.
    text.append(kIndent, ' ').append(row.names).append(width - row.names.size() + kGap, ' ');
    text.append(row.help).append("\n");
  }
  text.append("\n").append(kSeeManual).append("\n");
  return text;
}

std::string versionText() {
  return std::string(kProgramName) + " " + std::string(kVersion) + "\n";
}

// True for --door or --telnet even without --spool, so a true result does not mean that
// options.spool holds a directory.
bool usesSpool(const Options& options) {
  return options.spool.has_value() || options.door.has_value() || options.telnet;
}

// Overrides just the bounds that were given. A 0 from the command line counts as given, because
// the test is for a value being there and not for its size.
forms::SpoolLimits spoolLimits(const Options& options) {
  forms::SpoolLimits limits;
  if (options.spoolFiles) limits.files = *options.spoolFiles;
  if (options.spoolBytes) limits.bytes = *options.spoolBytes;
  if (options.spoolFree) limits.freeBytes = *options.spoolFree;
  return limits;
}

// Help and version end in 0, or 1 when standard output fails; a usage error ends in kExitUsage
// whether or not its line could be written. Run prints nothing and gives 0.
int answer(const Command& command) {
  constexpr int kExitWriteFailed = 1;
  switch (command.action) {
    case Action::Help:
    case Action::Version: {
      const std::string text = command.action == Action::Help ? usageText() : versionText();
      if (writeAll(stdout, text)) return 0;
      // Put together before the next write, which could change errno.
      const std::string failure = std::string(kProgramName) +
                                  ": cannot write to standard output: " + std::strerror(errno) +
                                  "\n";
      // The result is dropped: if standard error fails too, the exit status alone tells of the
      // failure.
      writeAll(stderr, failure);
      return kExitWriteFailed;
    }
    case Action::UsageError:
      writeAll(stderr, command.error + "\n");
      return kExitUsage;
    case Action::Run:
      break;
  }
  return 0;
}

}  // namespace program
