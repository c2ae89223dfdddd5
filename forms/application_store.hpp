// Where a completed form is saved, and whether a form may begin at all.
// The one store of a single candidate's PC writes the file of the name rule
// into the current directory, replacing one of that name; the spool of a
// board (forms/spool.hpp) never replaces and may turn a form away.
#pragma once

#include <optional>
#include <string>

#include "forms/file_system.hpp"
#include "forms/file_writer.hpp"
#include "forms/form.hpp"

namespace forms {

struct SavedFile {
  std::optional<FileErrorReport> failure;
  std::string name;  // the name it was saved under, CP437, when saved
};

class ApplicationStore {
 public:
  virtual ~ApplicationStore() = default;

  // Why a form of `kind` cannot be taken now, in one line (CP437), asked
  // before its first question; nothing when it can.
  virtual std::optional<std::string> refusal(FormKind kind) = 0;

  // Saves the completed form.
  virtual SavedFile save(FormKind kind, const FormTables& tables) = 0;
};

// The current directory of one candidate's machine: the file of the name
// rule, replacing one of that name.
class ReplacingStore final : public ApplicationStore {
 public:
  explicit ReplacingStore(FileSystem& fs) : fs_(fs) {}
  std::optional<std::string> refusal(FormKind) override { return std::nullopt; }
  SavedFile save(FormKind kind, const FormTables& tables) override;

 private:
  FileSystem& fs_;
};

}  // namespace forms
