// The spool through the Windows calls: a taken name is never replaced and
// gives the next name, candidates saving at the same moment from processes
// of their own get a whole file and a whole log line each, and the spool's
// files, bytes and free space turn a form away at their bounds.
#include "hosts/windows/spool_system.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "forms/application_file.hpp"
#include "forms/form.hpp"
#include "hosts/windows/file_system.hpp"
#include "support/scratch_directory.hpp"
#include "support/spool_forms.hpp"

namespace {

using forms::FileError;
using forms::FormKind;
using testing_support::lines;
using testing_support::readFile;
using testing_support::ScratchDirectory;
using testing_support::tablesWithHandle;
using testing_support::writeFile;

// Applies to each child in turn, not to the group, and turns a child that hangs into a failed
// assertion instead of a test run that never ends.
constexpr DWORD kChildWaitMs = 60000;

// The tests name files without a path and names() finds them again, so the scratch directory has
// to be the current directory while a test runs.
class WindowsSpool : public ::testing::Test {
 protected:
  // Limits are fixed when a store is built, so a test that needs other bounds asks for a new
  // store. The two strings come back in the log as node="2" and user="board user".
  forms::SpoolStore store(forms::SpoolLimits limits = {}) {
    return forms::SpoolStore(hosts::windows::fileSystem(), hosts::windows::spoolSystem(), limits,
                             {"2", "board user"});
  }
  // Sorted because a directory listing promises no order. The sort goes by byte value, so capitals
  // come first: AB-ZPH01.APP stands before appgen.log in an expected list.
  std::vector<std::string> names() const {
    std::vector<std::string> found = directory.names();
    std::sort(found.begin(), found.end());
    return found;
  }
  ScratchDirectory directory;
};

TEST_F(WindowsSpool, ATakenNameGivesTheNextNameAndLeavesTheFirstFileAsItWas) {
  // Windows compares names without case: a name taken in small letters is
  // taken too.
  for (const std::string first : {"AB-ZPH.APP", "ab-zph.app"}) {
    SCOPED_TRACE(first);
    // A directory for each turn: in a shared one the second turn would meet the three applications
    // of the first, and its names would start at 03.
    ScratchDirectory spoolDirectory;
    const std::string earlier = "the first candidate's application\r\n";
    writeFile(first, earlier);
    auto spool = store();
    const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab second");
    const forms::SavedFile second = spool.save(FormKind::Artist, tables);
    ASSERT_FALSE(second.failure) << second.failure->message;
    EXPECT_EQ(second.name, "AB-ZPH01.APP");
    // The same tables again: equal content does not reuse a file. AB-ZPH.APP and AB-ZPH01.APP are
    // both taken now, so 02 is next.
    const forms::SavedFile third = spool.save(FormKind::Artist, tables);
    EXPECT_EQ(third.name, "AB-ZPH02.APP");

    EXPECT_EQ(readFile(first), earlier);
    const std::string content = forms::applicationFileContent(FormKind::Artist, tables);
    EXPECT_EQ(readFile("AB-ZPH01.APP"), content);
    EXPECT_EQ(readFile("AB-ZPH02.APP"), content);
    std::vector<std::string> found = spoolDirectory.names();
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected{first, "AB-ZPH01.APP", "AB-ZPH02.APP", "appgen.log"};
    // The place of the first name depends on its case: AB-ZPH.APP sorts to the front, ab-zph.app
    // behind both numbered names, so the expected list is sorted too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << "a temporary file was left";

    const std::vector<std::string> logged = lines(readFile("appgen.log"));
    // Fatal, because the checks below index both lines. The file placed by writeFile() did not go
    // through the store and has no line.
    ASSERT_EQ(logged.size(), 2u);
    // The local time, with its offset from UTC.
    const std::regex time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} )");
    EXPECT_TRUE(std::regex_search(logged[0], time)) << logged[0];
    EXPECT_TRUE(
        logged[0].ends_with(" node=\"2\" user=\"board user\" kind=Artist file=\"AB-ZPH01.APP\""))
        << logged[0];
    EXPECT_TRUE(logged[1].ends_with("file=\"AB-ZPH02.APP\"")) << logged[1];
  }
}

TEST_F(WindowsSpool, PublishingOverATakenNameChangesNeither) {
  writeFile("taken.APP", "taken\r\n");
  writeFile("written.tmp", "written\r\n");
  // The refused publish has to keep its source, so that the same temporary file can be offered
  // again under another name, as happens below with free.APP.
  EXPECT_EQ(hosts::windows::spoolSystem().publish("written.tmp", "taken.APP"), FileError::Exists);
  EXPECT_EQ(readFile("taken.APP"), "taken\r\n");
  EXPECT_EQ(readFile("written.tmp"), "written\r\n");
  EXPECT_EQ(hosts::windows::spoolSystem().publish("written.tmp", "free.APP"), FileError::None);
  EXPECT_EQ(readFile("free.APP"), "written\r\n");
  // written.tmp is gone from the list: a publish that succeeds moves the file and does not copy
  // it.
  EXPECT_EQ(names(), (std::vector<std::string>{"free.APP", "taken.APP"}));
}

// The child program is expected beside the test's own executable. A full path is needed because
// the current directory is the scratch directory. resize() cuts the buffer to the length Windows
// reports, and the + 1 keeps the last backslash.
std::wstring childPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"windows_spool_child.exe";
}

TEST_F(WindowsSpool, CandidatesSavingAtOnceGetAWholeFileAndLogLineEach) {
  constexpr int kCandidates = 8;
  // The process id keeps two runs of this test on one machine from releasing each other's
  // children.
  const std::wstring eventName = L"appgen-spool-test-" + std::to_wstring(GetCurrentProcessId());
  // Manual reset, not yet set: one SetEvent releases every waiting child, and the event stays set,
  // so a child that reaches its wait late passes straight through. An event that resets itself
  // would let a single child go.
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(start, nullptr);
  std::vector<HANDLE> children;
  for (int i = 0; i < kCandidates; ++i) {
    // The same two first letters for all: every one wants CO-ZPH.APP.
    std::wstring command =
        L"\"" + childPath() + L"\" \"co candidate " + std::to_wstring(i) + L"\" " + eventName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable data(). With no directory
    // given the children inherit the current one, so all of them save into this test's scratch
    // directory.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << GetLastError();
    // Only the process handle is needed later, for the wait and the exit code.
    CloseHandle(process.hThread);
    children.push_back(process.hProcess);
  }
  // They have all started (or are starting) and wait; then go at once.
  ASSERT_TRUE(SetEvent(start));
  for (HANDLE child : children) {
    ASSERT_EQ(WaitForSingleObject(child, kChildWaitMs), WAIT_OBJECT_0);
    // Stays 99 if the exit code can't be read, so that case fails the check as well.
    DWORD code = 99;
    GetExitCodeProcess(child, &code);
    EXPECT_EQ(code, 0u) << "a candidate's save failed";
    CloseHandle(child);
  }
  CloseHandle(start);

  // Files are counted apart from their contents: two files with the same application would still
  // give a count of eight, but a set of seven.
  std::set<std::string> contents;
  int files = 0;
  for (const std::string& name : names()) {
    if (name == "appgen.log") continue;
    ASSERT_TRUE(name.starts_with("CO-ZPH") && name.ends_with(".APP")) << "left behind: " << name;
    ++files;
    contents.insert(readFile(name));
  }
  EXPECT_EQ(files, kCandidates);
  std::set<std::string> expected;
  for (int i = 0; i < kCandidates; ++i) {
    expected.insert(forms::applicationFileContent(
        FormKind::Courier,
        tablesWithHandle(FormKind::Courier, "co candidate " + std::to_string(i))));
  }
  EXPECT_EQ(contents, expected) << "an application was lost or is not whole";
  const std::vector<std::string> logged = lines(readFile("appgen.log"));
  EXPECT_EQ(logged.size(), static_cast<std::size_t>(kCandidates));
  std::set<std::string> users;
  for (const std::string& line : logged) {
    const std::size_t user = line.find(" user=\"co candidate ");
    EXPECT_TRUE(user != std::string::npos && line.ends_with(".APP\""))
        << "a line came apart: " << line;
    // The 7 is the length of the text from the space to the opening quote, so the search finds the
    // closing one. Candidate 3 yields: user="co candidate 3, with the space in front. Eight
    // different values show that no candidate's line was lost or written twice.
    if (user != std::string::npos) users.insert(line.substr(user, line.find('"', user + 7) - user));
  }
  EXPECT_EQ(users.size(), static_cast<std::size_t>(kCandidates));
}

TEST_F(WindowsSpool, CountsApplicationsAndTheirBytesWithTheLog) {
  writeFile("AA-ZPH.APP", "12345");
  writeFile("bb-zph.app", "1234567");
  writeFile("appgen.log", "0123456789\n");
  writeFile("notes.txt", std::string(100, 'n'));
  // A directory with an application's ending must not count as a file.
  ASSERT_TRUE(CreateDirectoryW(L"FOLDER.APP", nullptr));
  forms::SpoolUsage usage;
  ASSERT_EQ(hosts::windows::spoolSystem().usage(usage), FileError::None);
  EXPECT_EQ(usage.files, 2u);
  // The two applications, one of them in small letters, and the log's ten digits with their
  // newline. The 100 bytes of notes.txt stay out.
  EXPECT_EQ(usage.bytes, 5u + 7u + 11u);
  ULARGE_INTEGER available{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L".", &available, nullptr, nullptr));
  EXPECT_GT(usage.freeBytes, 0u);
  // Other programs write meanwhile; the two readings are close.
  const std::uint64_t apart = usage.freeBytes > available.QuadPart
                                  ? usage.freeBytes - available.QuadPart
                                  : available.QuadPart - usage.freeBytes;
  // One GiB of tolerance. The difference is taken larger minus smaller, since unsigned values
  // would wrap below zero.
  EXPECT_LT(apart, std::uint64_t{1} << 30);
}

TEST_F(WindowsSpool, PastItsBoundsAFormIsTurnedAwayAndNothingIsTouched) {
  writeFile("AA-ZPH.APP", "one\r\n");
  writeFile("BB-ZPH.APP", "two\r\n");
  constexpr std::uint64_t kRoomy = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMoreThanAnyDisk = std::uint64_t{1} << 60;
  struct BoundCase {
    const char* name;
    forms::SpoolLimits limits;
    const char* refusal;  // nullptr: the form is taken
    // Whether the log takes a line of it: not while the spool is past its
    // bytes or its disk below the floor, where the line would only add more.
    bool logged;
  };
  // Limits are files, bytes, then the floor of free space. Two applications are present, so three
  // allowed leaves room and two allowed is already full. Each later case loosens the bounds it
  // does not test, so that only one can refuse. The order matters: the logged refusal comes first
  // and creates the log that the later cases read.
  const BoundCase cases[] = {
      {"room for a third", {3, kRoomy, 0}, nullptr, false},
      {"two files allowed",
       {2, kRoomy, 0},
       "This board takes no more applications for now: its spool is full.",
       true},
      {"ten bytes allowed",
       {100, 10, 0},
       "This board takes no more applications for now: its spool is full.",
       false},
      {"a floor above the free space",
       {100, kRoomy, kMoreThanAnyDisk},
       "This board takes no more applications for now: its disk is nearly full.",
       false},
  };
  // The log is kept from case to case, so each one compares with the running total: 1 after the
  // two-file case, and still 1 after the two that must add no line.
  std::size_t refusals = 0;
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto spool = store(c.limits);
    const auto refusal = spool.refusal(FormKind::Courier);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal) << *refusal;
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, c.refusal);
    if (c.logged) ++refusals;
    const std::vector<std::string> logged = lines(readFile("appgen.log"));
    ASSERT_EQ(logged.size(), refusals);
    if (c.logged) {
      EXPECT_TRUE(logged.back().ends_with("kind=Courier refused=\"" + *refusal + "\""))
          << logged.back();
    }
  }
  EXPECT_EQ(readFile("AA-ZPH.APP"), "one\r\n");
  EXPECT_EQ(readFile("BB-ZPH.APP"), "two\r\n");
  // Asking for a refusal saves nothing, so the log is the only new file.
  EXPECT_EQ(names(), (std::vector<std::string>{"AA-ZPH.APP", "BB-ZPH.APP", "appgen.log"}));
}

}  // namespace
