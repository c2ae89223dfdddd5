// The spool of a board or a telnet service: a directory many candidates
// apply into, at the same time, and that the group reads. An application
// there is never replaced: the file keeps the name rule's name while that
// is free, else takes the next free name of the same 8.3 shape
// (AB-ZPH.APP, AB-ZPH01.APP ... AB-ZPH99.APP, AB-ZP100.APP ...
// AB-Z9999.APP). It is written and synced under a temporary name and only
// then given its name, in one step that fails rather than replace, so no
// reader ever sees half a file and two candidates at the same moment get
// two whole files. A handle character the name rule refuses stands as "_"
// in the name. Each saved application, and each form turned away, adds one
// line to the spool's log, written with one append. The spool is bounded:
// past its number of files or bytes, or below its floor of free space, a
// form is turned away before its first question.
//
// The spool is the current directory; the program goes there first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forms/application_store.hpp"
#include "forms/file_system.hpp"
#include "forms/form.hpp"

namespace forms {

inline constexpr std::string_view kSpoolLogName = "appgen.log";

// The largest number a taken name is followed by: the suffix "-ZPH" gives
// up a letter for each further digit.
inline constexpr int kLastSpoolNumber = 9999;

// The spool's name for the `number`th application of a handle's first two
// characters: number 0 is the name rule's name, the others carry the
// number in the 8.3 shape. A character the rule refuses becomes "_". CP437.
std::string spoolFileName(std::string_view handle, int number);

// What the spool holds and its medium has left.
struct SpoolUsage {
  std::uint64_t files = 0;  // application files
  std::uint64_t bytes = 0;  // their bytes and the log's
  std::uint64_t freeBytes = 0;
};

struct SpoolLimits {
  std::uint64_t files = 1000;
  std::uint64_t bytes = std::uint64_t{16} << 20;
  std::uint64_t freeBytes = std::uint64_t{32} << 20;  // the floor
};

// Why the spool takes no further application, in one line; none while it
// does.
std::optional<std::string> spoolRefusal(const SpoolUsage& usage, const SpoolLimits& limits);

// What the spool needs of the host beyond the writer's calls.
class SpoolSystem {
 public:
  virtual ~SpoolSystem() = default;
  // Gives the complete file `from` the name `to`, unless `to` is taken
  // (Exists): never replaces anything. `from` is gone afterwards.
  virtual FileError publish(const std::string& from, const std::string& to) = 0;
  // Adds `line` to the end of the file `name` in one write, creating it.
  virtual FileError append(const std::string& name, std::string_view line) = 0;
  virtual FileError usage(SpoolUsage& usage) = 0;
  // The local time, for the log: "2026-12-25 17:04:05 +0100".
  virtual std::string localTime() = 0;
};

// Who applies: the board's node (or the caller's address) and the board's
// name for the caller, for the log. CP437; empty when unknown.
struct SpoolCaller {
  std::string node;
  std::string user;
};

// A field of the log: in double quotes, a quote or backslash escaped with a
// backslash, control characters as \xHH, the rest of CP437 in UTF-8.
std::string logField(std::string_view cp437);

// The log's line for a saved file or a form turned away (`refusal`).
std::string spoolLogLine(std::string_view time, const SpoolCaller& caller, FormKind kind,
                         std::string_view outcome, bool refused);

class SpoolStore final : public ApplicationStore {
 public:
  SpoolStore(FileSystem& fs, SpoolSystem& spool, SpoolLimits limits, SpoolCaller caller)
      : fs_(fs), spool_(spool), limits_(limits), caller_(std::move(caller)) {}

  std::optional<std::string> refusal(FormKind kind) override;
  SavedFile save(FormKind kind, const FormTables& tables) override;

 private:
  void log(FormKind kind, std::string_view outcome, bool refused);

  FileSystem& fs_;
  SpoolSystem& spool_;
  SpoolLimits limits_;
  SpoolCaller caller_;
};

}  // namespace forms
