// The application file: its name, its content, and how it replaces an
// earlier file of that name or fails without harming it, written through
// the file system of the host the tests run on.
#include "forms/application_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "forms/file_writer.hpp"
#include "forms/form_definitions.hpp"
#include "support/pass_through_file_system.hpp"
#include "support/scratch_directory.hpp"
#include "support/scripted_host.hpp"
#include "support/writer_runs.hpp"

namespace {

namespace fs = std::filesystem;
using forms::FileError;
using forms::FileHandle;
using forms::FormKind;
using testing_support::emptyTables;
using testing_support::hostFileSystem;
using testing_support::Outcome;
using testing_support::readFile;
using testing_support::reported;
using testing_support::runWriter;
using testing_support::ScratchDirectory;
using testing_support::splitLines;
using testing_support::tablesWithHandle;
using testing_support::writeFile;

TEST(ApplicationFileName, TakesTwoCharactersAndCapitalisesOnlyAToZ) {
  struct Case {
    std::string handle;
    std::string name;
  };
  const std::vector<Case> cases{
      {"ab", "AB-ZPH.APP"},
      {"AB", "AB-ZPH.APP"},
      {"aBcdef", "AB-ZPH.APP"},
      {"x", "X-ZPH.APP"},
      {"", "-ZPH.APP"},
      {" a", " A-ZPH.APP"},
      {"`{", "`{-ZPH.APP"},  // the neighbours of a and z stay
      {"@[", "@[-ZPH.APP"},
      {"\x82t", "\x82T-ZPH.APP"},  // e acute is not a to z
      {"\x84\x7F", "\x84\x7F-ZPH.APP"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forms::applicationFileName(c.handle), c.name) << c.handle;
  }
}

TEST(ApplicationFileName, RefusesControlBytesAndTheReservedCharacters) {
  std::string refused = "\"*+,./:;<=>?[\\]|";
  for (int c = 0; c < 0x20; ++c) refused += static_cast<char>(c);
  for (char c : refused) {
    EXPECT_FALSE(forms::fileNameAccepted(std::string(1, c) + "a")) << int(c);
    EXPECT_FALSE(forms::fileNameAccepted(std::string("a") + c)) << int(c);
  }
  for (std::string handle : {" x", "\x7F\x80", "\xFF!", "-a", "a#", "ab.", "ab/\\"}) {
    EXPECT_TRUE(forms::fileNameAccepted(handle)) << handle;
  }
}

TEST(ApplicationFileName, NamesHighBytesInTheHostByTheirUnicodeCharacters) {
  struct Case {
    std::string cp437;
    std::string host;
  };
  const std::vector<Case> cases{
      {"AB-ZPH.APP", "AB-ZPH.APP"},
      {"\x82T-ZPH.APP", "\xC3\xA9T-ZPH.APP"},                // é
      {"\x80\x9E-ZPH.APP", "\xC3\x87\xE2\x82\xA7-ZPH.APP"},  // Ç ₧
      {"\xB0\xEE-ZPH.APP", "\xE2\x96\x91\xCE\xB5-ZPH.APP"},  // ░ ε
      {"\xFF\x7F-ZPH.APP", "\xC2\xA0\x7F-ZPH.APP"},          // no-break space, 0x7F kept
  };
  for (const Case& c : cases) EXPECT_EQ(forms::hostFileName(c.cp437), c.host) << c.cp437;
}

TEST(ApplicationFileContent, EmptyAnswersGiveTheLayoutsOwnSize) {
  struct Case {
    FormKind kind;
    std::size_t bytes;
    std::size_t lines;
  };
  const std::vector<Case> cases{
      {FormKind::Artist, 761, 29},
      {FormKind::Courier, 696, 27},
      {FormKind::DistroSite, 433, 20},
      {FormKind::Coder, 668, 26},
  };
  for (const Case& c : cases) {
    const std::string content = forms::applicationFileContent(c.kind, emptyTables(c.kind));
    EXPECT_EQ(content.size(), c.bytes) << int(c.kind);
    EXPECT_EQ(splitLines(content).size(), c.lines) << int(c.kind);
  }
}

TEST(ApplicationFileContent, WritesQuestionAndAnswerTogetherWithoutChange) {
  struct Case {
    FormKind kind;
    bool extra;  // the answer is an extra answer
    int index;   // from 0
    std::string answer;
    std::size_t line;  // from 1
    std::string expected;
  };
  const std::string longAnswer(255, 'x');
  const std::vector<Case> cases{
      {FormKind::Artist, false, 2, "", 8, "Age: "},
      {FormKind::Artist, false, 0, " ab \t", 6, "Handle:  ab \t"},
      {FormKind::DistroSite, true, 3, "42", 19, "# of Users:42"},
      {FormKind::DistroSite, false, 7, "555", 13, "BBS Phone: 555"},
      {FormKind::Courier, true, 0, "yes", 16, "Can you courier a pack every month?yes"},
      {FormKind::Courier, true, 1, longAnswer, 17,
       "Would you be able to courier to more then one board?" + longAnswer},
      {FormKind::Coder, true, 0, "\x82\xEE\xFF", 16,
       "Can you make App Generators, Viewers, or Loaders?\x82\xEE\xFF"},
  };
  for (const Case& c : cases) {
    forms::FormTables tables = emptyTables(c.kind);
    if (c.extra) {
      tables.extraAnswers[c.index] = c.answer;
    } else {
      tables.answers[c.index] = c.answer;
    }
    const auto lines = splitLines(forms::applicationFileContent(c.kind, tables));
    ASSERT_GE(lines.size(), c.line);
    EXPECT_EQ(lines[c.line - 1], c.expected) << int(c.kind) << " line " << c.line;
  }
  forms::FormTables tables = emptyTables(FormKind::Courier);
  tables.extraAnswers[1] = longAnswer;
  EXPECT_EQ(splitLines(forms::applicationFileContent(FormKind::Courier, tables))[16].size(), 307u);
}

TEST(ApplicationFileContent, LeavesOutEntriesTheKindDoesNotUse) {
  struct Case {
    FormKind kind;
    std::string lastLine;
  };
  const std::vector<Case> cases{
      {FormKind::DistroSite, "How do you rate your board?"},
      {FormKind::Coder, forms::boxBottomLine()},
      {FormKind::Courier, forms::boxBottomLine()},
  };
  for (const Case& c : cases) {
    forms::FormTables tables = emptyTables(c.kind);
    const int used = forms::formDefinition(c.kind).extraCount;
    for (int k = used; k < forms::kMaxExtraQuestions; ++k) {
      tables.extraQuestions[k] = "LEFT QUESTION ";
      tables.extraAnswers[k] = "LEFT ANSWER";
    }
    if (c.kind == FormKind::DistroSite) tables.summaryLines[0] = "LEFT SUMMARY";
    const std::string content = forms::applicationFileContent(c.kind, tables);
    EXPECT_EQ(content.find("LEFT"), std::string::npos) << int(c.kind);
    EXPECT_EQ(splitLines(content).back(), c.lastLine) << int(c.kind);
  }
}

// ---------------------------------------------------------------------------
// Writing through the host's real file system.

TEST(WriteApplicationFile, NamesTheFileFromTheHandle) {
  struct Case {
    std::string handle;
    std::string hostName;
  };
  const std::vector<Case> cases{
      {"ab", "AB-ZPH.APP"},           {"x", "X-ZPH.APP"},   {"", "-ZPH.APP"},
      {"\x82t", "\xC3\xA9T-ZPH.APP"}, {" !", " !-ZPH.APP"}, {"\x7F\xFF", "\x7F\xC2\xA0-ZPH.APP"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    const forms::FormTables tables = tablesWithHandle(FormKind::Artist, c.handle);
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Artist, tables, hostFileSystem());
    });
    EXPECT_EQ(outcome.status, -1) << outcome.screen;
    EXPECT_EQ(dir.names(), std::vector<std::string>{c.hostName}) << c.handle;
    EXPECT_EQ(readFile(dir.path() / testing_support::utf8Name(c.hostName)),
              forms::applicationFileContent(FormKind::Artist, tables));
  }
}

TEST(WriteApplicationFile, RefusedNameEndsTheProgramAndCreatesNothing) {
  std::vector<std::string> handles;
  for (char c : std::string("\"*+,./:;<=>?[\\]|\x01\x1F")) {
    handles.push_back(std::string(1, c) + "a");
    handles.push_back(std::string("a") + c);
  }
  handles.push_back(std::string("\0a", 2));
  for (const std::string& handle : handles) {
    ScratchDirectory dir;
    const forms::FormTables tables = tablesWithHandle(FormKind::Coder, handle);
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Coder, tables, hostFileSystem());
    });
    EXPECT_EQ(outcome.status, console::kExitFatal) << handle;
    EXPECT_TRUE(reported(outcome, "Bad file name")) << outcome.screen;
    EXPECT_TRUE(dir.names().empty()) << handle;
  }
}

TEST(WriteApplicationFile, LaterFormReplacesTheEarlierFileWholly) {
  ScratchDirectory dir;
  forms::FormTables longer = tablesWithHandle(FormKind::Artist, "ab long");
  longer.summaryLines[0] = std::string(200, 'L');
  const forms::FormTables shorter = tablesWithHandle(FormKind::DistroSite, "AB");
  struct Run {
    FormKind kind;
    const forms::FormTables& tables;
  };
  for (const Run& run : {Run{FormKind::Artist, longer}, Run{FormKind::DistroSite, shorter}}) {
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, run.kind, run.tables, hostFileSystem());
    });
    EXPECT_EQ(outcome.status, -1) << outcome.screen;
    EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"),
              forms::applicationFileContent(run.kind, run.tables));
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"});
}

// ---------------------------------------------------------------------------
// Failures injected under the writer.

enum class Call {
  Inspect,
  TemporaryPossible,  // fails: says no
  OpenInPlace,
  Reserve,
  Truncate,
  OpenDirectory,
  CreateNew,
  SetPermissions,
  KeepOwner,
  Write,
  Flush,
  Close,
  Replace,
  Remove,
  FlushDirectory,
  Count
};

// The real file system, except that one call fails with an error; a failing
// close still closes.
class FaultyFileSystem final : public testing_support::PassThroughFileSystem {
 public:
  FaultyFileSystem(Call call, int occurrence, FileError error)
      : call_(call), occurrence_(occurrence), error_(error) {}

  FileError inspect(const std::string& name, forms::Entry& entry) override {
    return fails(Call::Inspect) ? error_ : real_.inspect(name, entry);
  }
  bool temporaryPossible(const std::string& name) override {
    return !fails(Call::TemporaryPossible) && real_.temporaryPossible(name);
  }
  FileError openInPlace(const std::string& name, const forms::Entry& inspected,
                        FileHandle& file) override {
    return fails(Call::OpenInPlace) ? error_ : real_.openInPlace(name, inspected, file);
  }
  FileError reserve(FileHandle file, std::uint64_t size) override {
    return fails(Call::Reserve) ? error_ : real_.reserve(file, size);
  }
  FileError truncate(FileHandle file, std::uint64_t size) override {
    return fails(Call::Truncate) ? error_ : real_.truncate(file, size);
  }
  FileError keepOwner(FileHandle file, const std::string& name) override {
    return fails(Call::KeepOwner) ? error_ : real_.keepOwner(file, name);
  }
  FileError openDirectory(FileHandle& directory) override {
    return fails(Call::OpenDirectory) ? error_ : real_.openDirectory(directory);
  }
  FileError createNew(const std::string& name, const forms::Entry& replacing,
                      FileHandle& file) override {
    return fails(Call::CreateNew) ? error_ : real_.createNew(name, replacing, file);
  }
  FileError setPermissions(FileHandle file, std::uint32_t permissions) override {
    return fails(Call::SetPermissions) ? error_ : real_.setPermissions(file, permissions);
  }
  FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
    return fails(Call::Write) ? error_ : real_.write(file, bytes, written);
  }
  FileError flush(FileHandle file) override {
    return fails(Call::Flush) ? error_ : real_.flush(file);
  }
  FileError close(FileHandle handle) override {
    const FileError result = real_.close(handle);
    return fails(Call::Close) ? error_ : result;
  }
  FileError replace(const std::string& from, const std::string& to) override {
    return fails(Call::Replace) ? error_ : real_.replace(from, to);
  }
  FileError remove(const std::string& name) override {
    return fails(Call::Remove) ? error_ : real_.remove(name);
  }
  FileError flushDirectory(FileHandle directory) override {
    return fails(Call::FlushDirectory) ? error_ : real_.flushDirectory(directory);
  }

  bool injected() const { return calls_[static_cast<int>(call_)] >= occurrence_; }

 private:
  bool fails(Call call) { return call == call_ && ++calls_[static_cast<int>(call)] == occurrence_; }

  Call call_;
  int occurrence_;
  FileError error_;
  int calls_[static_cast<int>(Call::Count)]{};
};

// Each step of the replace fails in turn with each kind of error. A failure
// ends the program with the earlier file as it was; where the directory
// refuses the temporary file (it cannot be made or renamed for want of
// permission, or made for want of a free entry), the file is written in
// place instead; once the rename is done, the application is saved.
TEST(WriteApplicationFile, AFailingStepKeepsTheEarlierFileOrIsGotRound) {
  if (!testing_support::hostSeesTheDirectory()) {
    GTEST_SKIP() << "the host's file system does not see the directory";
  }
  struct Step {
    const char* name;
    Call call;
    int occurrence;
    std::vector<FileError> inPlaceAfter;  // errors the plain write gets round
    bool harmless;                        // the application is saved whatever the error
  };
  const std::vector<Step> steps{
      {"inspect the name", Call::Inspect, 1, {}, false},
      {"open the directory", Call::OpenDirectory, 1, {}, true},
      {"create the temporary file",
       Call::CreateNew,
       1,
       {FileError::AccessDenied, FileError::NoSpace},
       false},
      {"keep the mode", Call::SetPermissions, 1, {}, false},
      {"keep the owner", Call::KeepOwner, 1, {FileError::AccessDenied}, false},
      {"write", Call::Write, 1, {}, false},
      {"sync the file", Call::Flush, 1, {}, false},
      {"close the file", Call::Close, 1, {}, false},
      {"rename", Call::Replace, 1, {FileError::AccessDenied}, false},
      {"sync the directory", Call::FlushDirectory, 1, {}, true},
      {"close the directory", Call::Close, 2, {}, true},
  };
  struct ErrorClass {
    FileError error;
    std::string message;
  };
  const std::vector<ErrorClass> classes{
      {FileError::NotFound, "Path not found"},
      {FileError::AccessDenied, "Path/File access error"},
      {FileError::NoSpace, "Disk full"},
      {FileError::TooManyOpen, "Too many files"},
      {FileError::WriteProtected, "Permission denied"},
      {FileError::Busy, "Permission denied"},
      {FileError::NotReady, "Disk not ready"},
      {FileError::MediaError, "Disk-media error"},
      {FileError::DeviceError, "Device I/O error"},
      {FileError::DeviceUnavailable, "Device unavailable"},
      {FileError::BadName, "Bad file name"},
      {FileError::Other, "Path/File access error"},
  };
  const std::string earlier = "earlier application\r\nof two lines\r\n";
  const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab");
  const std::string fresh = forms::applicationFileContent(FormKind::Artist, tables);
  for (const Step& step : steps) {
    for (const ErrorClass& errorClass : classes) {
      SCOPED_TRACE(std::string(step.name) + " fails with " + errorClass.message);
      ScratchDirectory dir;
      writeFile(dir.path() / "AB-ZPH.APP", earlier);
      FaultyFileSystem faulty(step.call, step.occurrence, errorClass.error);
      const Outcome outcome = runWriter([&](console::Console& con) {
        forms::writeApplicationFile(con, FormKind::Artist, tables, faulty);
      });
      EXPECT_TRUE(faulty.injected());
      const bool saved =
          step.harmless || std::find(step.inPlaceAfter.begin(), step.inPlaceAfter.end(),
                                     errorClass.error) != step.inPlaceAfter.end();
      if (saved) {
        EXPECT_EQ(outcome.status, -1) << outcome.screen;
        EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), fresh);
      } else {
        EXPECT_EQ(outcome.status, console::kExitFatal);
        EXPECT_TRUE(reported(outcome, errorClass.message)) << outcome.screen;
        EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), earlier);
      }
      EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"});
    }
  }
}

// Where no temporary file is possible the file is written in place, and a
// failure reports its step: no room at the open is a directory without a
// free entry, no room at the reserve or later a full medium. Until the room
// for the new content is sure the earlier file is as it was; a write that
// fails after that leaves what was stored and nothing of the earlier file
// behind it (the earlier file is longer than the new one, and the writes
// store 100 bytes at a time).
TEST(WriteApplicationFile, WrittenInPlaceAFailureReportsItsStep) {
  if (!testing_support::hostSeesTheDirectory()) {
    GTEST_SKIP() << "the host's file system does not see the directory";
  }
  const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab");
  const std::string fresh = forms::applicationFileContent(FormKind::Artist, tables);
  const std::string earlier(fresh.size() * 2, 'e');
  constexpr std::size_t kChunk = 100;
  struct Case {
    const char* name;
    Call call;
    int occurrence;
    FileError error;
    std::string message;
    bool earlierFile;
    std::optional<std::string> left;  // the file afterwards; none: no file
  };
  const std::vector<Case> cases{
      {"no free entry at the open", Call::OpenInPlace, 1, FileError::NoSpace, "Too many files",
       true, earlier},
      {"access refused at the open", Call::OpenInPlace, 1, FileError::AccessDenied,
       "Path/File access error", true, earlier},
      {"no room at the reserve", Call::Reserve, 1, FileError::NoSpace, "Disk full", true, earlier},
      {"no room at the reserve, new file", Call::Reserve, 1, FileError::NoSpace, "Disk full", false,
       std::nullopt},
      {"device error at the reserve", Call::Reserve, 1, FileError::DeviceError, "Device I/O error",
       true, earlier},
      {"disk full at the first write", Call::Write, 1, FileError::NoSpace, "Disk full", true, ""},
      {"disk full at the third write", Call::Write, 3, FileError::NoSpace, "Disk full", true,
       fresh.substr(0, 2 * kChunk)},
      {"device error at the second write", Call::Write, 2, FileError::DeviceError,
       "Device I/O error", true, fresh.substr(0, kChunk)},
      {"device error at the cut to the new length", Call::Truncate, 1, FileError::DeviceError,
       "Device I/O error", true, fresh + earlier.substr(fresh.size())},
      {"device error at the sync", Call::Flush, 1, FileError::DeviceError, "Device I/O error", true,
       fresh},
      {"disk full at the close", Call::Close, 1, FileError::NoSpace, "Disk full", true, fresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    if (c.earlierFile) writeFile(dir.path() / "AB-ZPH.APP", earlier);
    // No temporary is possible here, and the case's fault comes on top.
    class InPlaceFaults final : public testing_support::PassThroughFileSystem {
     public:
      explicit InPlaceFaults(FaultyFileSystem& faults) : faults_(faults) {}
      bool temporaryPossible(const std::string&) override { return false; }
      FileError openInPlace(const std::string& name, const forms::Entry& inspected,
                            FileHandle& file) override {
        return faults_.openInPlace(name, inspected, file);
      }
      FileError reserve(FileHandle file, std::uint64_t size) override {
        return faults_.reserve(file, size);
      }
      FileError truncate(FileHandle file, std::uint64_t size) override {
        // The cut after a failed write is the writer's own and does not fail.
        return faults_.injected() ? real_.truncate(file, size) : faults_.truncate(file, size);
      }
      FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
        return faults_.write(file, bytes.substr(0, kChunk), written);
      }
      FileError flush(FileHandle file) override { return faults_.flush(file); }
      FileError close(FileHandle handle) override { return faults_.close(handle); }

     private:
      FaultyFileSystem& faults_;
    };
    FaultyFileSystem faulty(c.call, c.occurrence, c.error);
    InPlaceFaults inPlace(faulty);
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Artist, tables, inPlace);
    });
    EXPECT_TRUE(faulty.injected());
    EXPECT_EQ(outcome.status, console::kExitFatal);
    EXPECT_TRUE(reported(outcome, c.message)) << outcome.screen;
    if (c.left) {
      EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), *c.left);
      EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"});
    } else {
      EXPECT_EQ(dir.names(), std::vector<std::string>{});
    }
  }
}

// Writes at most a few bytes a call and is interrupted every other call; or,
// with `stall`, stores nothing at all after the first call.
class ShortWriteFileSystem final : public testing_support::PassThroughFileSystem {
 public:
  explicit ShortWriteFileSystem(bool stall) : stall_(stall) {}

  FileError write(FileHandle file, std::string_view bytes, std::size_t& written) override {
    ++writes_;
    if (stall_ && writes_ > 1) {
      written = 0;
      return FileError::None;
    }
    if (!stall_ && writes_ % 2 == 0) return FileError::Interrupted;
    return real_.write(file, bytes.substr(0, 7), written);
  }

 private:
  bool stall_;
  int writes_ = 0;
};

TEST(WriteApplicationFile, ShortAndInterruptedWritesStoreEveryByte) {
  ScratchDirectory dir;
  ShortWriteFileSystem chunky(false);
  const forms::FormTables tables = tablesWithHandle(FormKind::Courier, "ab");
  const Outcome outcome = runWriter([&](console::Console& con) {
    forms::writeApplicationFile(con, FormKind::Courier, tables, chunky);
  });
  EXPECT_EQ(outcome.status, -1) << outcome.screen;
  EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"),
            forms::applicationFileContent(FormKind::Courier, tables));
}

TEST(WriteApplicationFile, AWriteThatStoresNothingIsDiskFull) {
  ScratchDirectory dir;
  writeFile(dir.path() / "AB-ZPH.APP", "earlier");
  ShortWriteFileSystem stalled(true);
  const forms::FormTables tables = tablesWithHandle(FormKind::Courier, "ab");
  const Outcome outcome = runWriter([&](console::Console& con) {
    forms::writeApplicationFile(con, FormKind::Courier, tables, stalled);
  });
  EXPECT_EQ(outcome.status, console::kExitFatal);
  EXPECT_TRUE(reported(outcome, "Disk full")) << outcome.screen;
  EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"), "earlier");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"});
}

}  // namespace
