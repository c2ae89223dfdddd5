// The writer's temporary file is guarded through the file system it writes
// with, so the host's ways out that end the program can remove it: guarded
// from its creation, removed before the guard ends, released once renamed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/emergency.hpp"
#include "forms/file_system.hpp"
#include "forms/file_writer.hpp"

namespace {

using forms::Entry;
using forms::EntryKind;
using forms::FileError;
using forms::FileHandle;

// A file system in memory that writes down every call that matters to the
// guard, in order, and fails the one call it is told to.
class RecordingFileSystem final : public forms::FileSystem {
 public:
  // Tests compare this log whole or by position, so a push_back added to or dropped from an
  // override changes what they expect. Overrides that push nothing, such as flush and close, can
  // be called any number of times without showing here.
  std::vector<std::string> calls;
  std::string failing;  // "write", "replace", ...; empty: none fails
  std::map<std::string, std::string> files;

  FileError inspect(const std::string& name, Entry& entry) override {
    entry = {};
    // A file exists when its name is a key of the map. An unknown name is no error: the entry just
    // keeps its default value.
    if (files.count(name) != 0) entry = Entry{EntryKind::File, true, 0};
    return FileError::None;
  }
  bool temporaryPossible(const std::string&) override { return true; }
  FileError openInPlace(const std::string&, const Entry&, FileHandle&) override {
    // Opening in place always fails here and logs "inPlace fails", so a writer that took this way
    // instead of the temporary file would break the expected sequence.
    return fail("inPlace");
  }
  FileError sizeAllowed(std::uint64_t) override { return FileError::None; }
  FileError reserve(FileHandle, std::uint64_t) override { return FileError::None; }
  FileError truncate(FileHandle, std::uint64_t) override { return FileError::None; }
  void holdEndings(bool) override {}
  FileError keepOwner(FileHandle, const std::string&) override { return FileError::None; }
  FileError openDirectory(FileHandle& directory) override {
    directory = FileHandle{0};
    return FileError::None;
  }
  FileError createNew(const std::string& name, const Entry&, FileHandle& file) override {
    // Logged before the failure check, so a refused creation still shows as an attempt.
    calls.push_back("create " + name);
    if (failing == "create") return FileError::AccessDenied;
    // Indexing inserts an empty string under the name, so the file exists from its creation on,
    // even if no byte is ever written to it.
    files[name];
    // write gets only a handle, so the name of the file created last is kept here to find its
    // bytes again.
    open_ = name;
    file = FileHandle{1};
    return FileError::None;
  }
  FileError setPermissions(FileHandle, std::uint32_t) override { return FileError::None; }
  FileError write(FileHandle, std::string_view bytes, std::size_t& written) override {
    written = 0;
    // A failed write reports zero bytes written and leaves the file in the map, so it is still
    // there for the writer to remove.
    if (failing == "write") return fail("write");
    files[open_] += bytes;
    written = bytes.size();
    return FileError::None;
  }
  FileError flush(FileHandle) override { return FileError::None; }
  FileError close(FileHandle) override { return FileError::None; }
  FileError replace(const std::string& from, const std::string& to) override {
    // Failing before the map is touched leaves the temporary file in place and the target as it
    // was, which is the state the writer has to clean up after.
    if (failing == "replace") return fail("replace");
    calls.push_back("rename");
    files[to] = files[from];
    files.erase(from);
    return FileError::None;
  }
  FileError remove(const std::string& name) override {
    calls.push_back("remove " + name);
    files.erase(name);
    return FileError::None;
  }
  FileError flushDirectory(FileHandle) override { return FileError::None; }

  // Runs the creation between two log entries, so whatever it logs falls inside the guard:
  // "guard", "create X", "guarded X". An empty name from the callback gives "guarded " with its
  // trailing space.
  std::string guardTemporary(const std::function<std::string()>& create) override {
    calls.push_back("guard");
    std::string name = create();
    calls.push_back("guarded " + name);
    return name;
  }
  void releaseTemporary() override { calls.push_back("release"); }

 private:
  FileError fail(const std::string& call) {
    calls.push_back(call + " fails");
    return FileError::DeviceError;
  }
  std::string open_;
};

// The three ways a guard can end. Unreleased, the file is removed first and the guard given up
// after; released, no removal follows; with an empty name there is nothing to remove and no
// release is logged either.
TEST(GuardedTemporary, RemovesAnUnreleasedFileBeforeItsGuardEnds) {
  struct Case {
    const char* name;
    std::string created;
    bool release;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"left when a write failed",
       ".appgen-1",
       false,
       {"guard", "guarded .appgen-1", "remove .appgen-1", "release"}},
      {"renamed into place", ".appgen-2", true, {"guard", "guarded .appgen-2", "release"}},
      {"never created", "", false, {"guard", "guarded "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFileSystem fs;
    {
      // The callbacks stand in for the real creation and removal: the first only returns a name,
      // so no "create" entry appears, and the second logs straight into the same list, which shows
      // its order against "release".
      forms::GuardedTemporary temporary(
          fs, [&] { return c.created; },
          [&](const std::string& name) { fs.calls.push_back("remove " + name); });
      EXPECT_EQ(temporary.created(), !c.created.empty());
      // An early release has to be the last entry: the end of the scope must add neither a removal
      // nor a second "release".
      if (c.release) temporary.release();
    }
    // Compared only after the inner block has closed, because the entries for an unreleased file
    // are made when the guard goes out of scope.
    EXPECT_EQ(fs.calls, c.calls);
  }
}

// Runs the real writer on the recording file system, once to success and once for each of two
// failing calls, and checks the whole log around the temporary file's life.
TEST(GuardedTemporary, TheWriterGuardsItsTemporaryFromCreationToRenameOrRemoval) {
  struct Case {
    const char* failing;
    bool saved;
    // What follows the guarded creation.
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"", true, {"rename", "release"}},
      {"write", false, {"write fails", "remove @", "release"}},
      {"replace", false, {"replace fails", "remove @", "release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    RecordingFileSystem fs;
    fs.failing = c.failing;
    const auto failure = forms::replaceFile(fs, "AB-ZPH.APP", "answers");
    EXPECT_EQ(!failure.has_value(), c.saved);
    // The indexes 0 to 2 and the iterator begin() + 3 below need at least three entries, so a
    // shorter log ends the test here.
    ASSERT_GE(fs.calls.size(), 3u);
    EXPECT_EQ(fs.calls[0], "guard");
    // The file is created inside the guard, and guarded under the name it got.
    ASSERT_EQ(fs.calls[1].rfind("create ", 0), 0u);
    // "create " is seven characters long, so the rest of the entry is the name the writer chose.
    const std::string temporary = fs.calls[1].substr(7);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(temporary.rfind(forms::kTemporaryPrefix, 0), 0u);
    EXPECT_EQ(fs.calls[2], "guarded " + temporary);
    std::vector<std::string> after(fs.calls.begin() + 3, fs.calls.end());
    for (std::string& call : after) {
      if (call == "remove @") call = "remove " + temporary;
    }
    // The writer picks the temporary name while it runs, so the table holds "@" in its place and
    // the real name is put in here.
    std::vector<std::string> expected = c.after;
    for (std::string& call : expected) {
      if (call == "remove @") call = "remove " + temporary;
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(fs.files.count(temporary), 0u) << "the temporary file is left";
    // The file system starts out empty, so after a failed save the target must not exist at all.
    EXPECT_EQ(fs.files.count("AB-ZPH.APP") != 0, c.saved);
  }
}

// What runGuarded called of the host, for the function pointers below.
std::vector<std::string> gHostCalls;

void recordRestore() {
  gHostCalls.push_back("restore");
}
void recordRemove() {
  gHostCalls.push_back("remove temporary");
}

// A returned status passes through unchanged, as 130 does here, while anything thrown, whether a
// standard exception or a plain int, becomes status 1 after the temporary file is removed.
TEST(RunGuarded, AnEscapingExceptionRemovesTheTemporaryAndEndsWithStatusOne) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int status;
    std::vector<std::string> hostCalls;
  };
  const std::vector<Case> cases = {
      {"a normal end", [] { return 130; }, 130, {}},
      {"a standard exception",
       []() -> int { throw std::runtime_error("lost"); },
       1,
       {"remove temporary"}},
      {"something else thrown", []() -> int { throw 7; }, 1, {"remove temporary"}},
  };
  const console::emergency::HostWayOut host{recordRestore, recordRemove};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is global and outlives each case, so without this a case would also see the calls
    // of the one before.
    gHostCalls.clear();
    EXPECT_EQ(console::emergency::runGuarded(host, c.body), c.status);
    // The unwinding gave the terminal back: only std::terminate restores it here.
    EXPECT_EQ(gHostCalls, c.hostCalls);
  }
}

TEST(RunGuarded, AHostWithNothingToCallLeavesBothOut) {
  // An empty host names no functions to call, yet the exception must still be caught and turned
  // into status 1.
  EXPECT_EQ(console::emergency::runGuarded({}, []() -> int { throw 7; }), 1);
  EXPECT_EQ(console::emergency::runGuarded({}, [] { return 0; }), 0);
}

}  // namespace
