// The built program saving an application while the tests' interposer
// (hosts/posix/tests/preload/file_calls.cpp) watches or steers its calls of the system:
// a FIFO or a link swapped in for the file between its check and its open,
// a signal while the file is written in place, the syncs that make the file
// and its name last, and the owner and access list of a replaced file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/hostile_places.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::AppendOnlyDirectory;
using testing_support::Ending;
using testing_support::namesIn;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::readFile;
using testing_support::runCommand;
using testing_support::RunUser;
using testing_support::ScratchDirectory;
using testing_support::writeFile;

constexpr const char* kFileName = "CO-ZPH.APP";
constexpr const char* kEarlier = "an earlier application\r\n";
constexpr std::string_view kAccessError = "Path/File access error";
constexpr const char* kAccessList = "system.posix_acl_access";

std::string expectedFile() {
  return readFile(fs::path(APPGEN_FIXTURES) / testing_support::kCourierFixture);
}

// Waits until `path` exists, for as long as the program may take.
bool appears(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + testing_support::kScreenWait;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Another user swaps the file for a FIFO or a link between the program's
// check of it and its open (in a sticky directory, where the program writes
// another user's file in place). The program neither waits for a reader nor
// writes through the link: it refuses, and nothing outside is touched.

struct Swap {
  const char* name;
  bool fifo;  // else a symbolic link to a file outside
};

void PrintTo(const Swap& s, std::ostream* out) {
  *out << s.name;
}

class SwappedIn : public testing::TestWithParam<Swap> {};

TEST_P(SwappedIn, TheWriteInPlaceRefusesWhatIsNotTheFileItChecked) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be the other user";
  const Swap& swap = GetParam();
  ScratchDirectory directory;
  ScratchDirectory outside;
  const fs::path file = directory.path() / kFileName;
  const fs::path victim = outside.path() / "victim";
  writeFile(file, kEarlier);
  writeFile(victim, kEarlier);
  chmod(file.c_str(), 0666);
  chmod(victim.c_str(), 0666);
  chmod(directory.path().c_str(), 01777);
  chmod(outside.path().c_str(), 0777);
  const fs::path steering = outside.path() / "steering";
  fs::create_directory(steering);
  chmod(steering.c_str(), 0777);

  ProgramRun run;
  run.directory = directory.path();
  run.keys = testing_support::courierScript();
  run.user = RunUser::unprivileged();
  run.environment = testing_support::withFileCalls(
      {std::string("APPGEN_CALLS_TARGET=") + kFileName, "APPGEN_CALLS_PAUSE=" + steering.string()});
  bool swapped = false;
  run.whileRunning = [&](pid_t) {
    if (!appears(steering / "opening")) return;
    fs::remove(file);
    // A FIFO the program may open for writing, whatever the umask.
    swapped = swap.fifo ? mkfifo(file.c_str(), 0666) == 0 && chmod(file.c_str(), 0666) == 0
                        : (fs::create_symlink(victim, file), true);
    writeFile(steering / "go", "");
  };
  const ProgramResult result = testing_support::runProgram(run);
  chmod(directory.path().c_str(), 0777);

  ASSERT_TRUE(swapped) << "the program never opened the file in place";
  EXPECT_EQ(result.ending, Ending::exited(1)) << result.errors;
  EXPECT_NE(result.screen.find(kAccessError), std::string::npos)
      << "the report shows " << kAccessError;
  EXPECT_EQ(readFile(victim), kEarlier) << "nothing is written through the link";
  EXPECT_EQ(namesIn(directory.path()), std::vector<std::string>{kFileName});
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwappedIn,
                         testing::Values(Swap{"Fifo", true}, Swap{"LinkToAFileOutside", false}),
                         [](const testing::TestParamInfo<Swap>& row) {
                           return std::string(row.param.name);
                         });

// ---------------------------------------------------------------------------
// A signal that ends the program comes while the file is written in place
// (an append-only directory; each write stores 64 bytes and takes 20 ms).
// The file is written to its end first; then the signal ends the program.

class SignalWhileInPlace : public testing::TestWithParam<int> {};

TEST_P(SignalWhileInPlace, TheFileIsWholeAndThenTheSignalActs) {
  const int signal = GetParam();
  AppendOnlyDirectory directory;
  if (!directory.ready()) GTEST_SKIP() << directory.whyNot();
  const fs::path file = directory.path() / kFileName;
  writeFile(file, std::string(2 * expectedFile().size(), 'e'));
  ScratchDirectory steering;
  const fs::path marker = steering.path() / "writing";

  ProgramRun run;
  run.directory = directory.path();
  run.keys = testing_support::courierScript();
  run.environment = testing_support::withFileCalls(
      {std::string("APPGEN_CALLS_TARGET=") + kFileName, "APPGEN_CALLS_SLOW=" + marker.string()});
  bool sent = false;
  run.whileRunning = [&](pid_t program) {
    if (appears(marker)) sent = kill(program, signal) == 0;
  };
  const ProgramResult result = testing_support::runProgram(run);

  ASSERT_TRUE(sent) << "the write in place never began";
  EXPECT_EQ(result.ending, Ending::bySignal(signal)) << result.errors;
  EXPECT_EQ(readFile(file), expectedFile());
  EXPECT_EQ(namesIn(directory.path()), std::vector<std::string>{kFileName});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileInPlace, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& row) {
                           switch (row.param) {
                             case SIGTERM:
                               return std::string("Term");
                             case SIGHUP:
                               return std::string("Hup");
                             default:
                               return std::string("Int");
                           }
                         });

// ---------------------------------------------------------------------------
// What the program syncs: by a temporary file, the temporary before its
// rename and the directory after it; written in place, the file itself.

struct Syncs {
  const char* name;
  bool inPlace;
};

void PrintTo(const Syncs& s, std::ostream* out) {
  *out << s.name;
}

class SyncedToTheMedium : public testing::TestWithParam<Syncs> {};

// The paths that were synced, one a line in the log as "fsync PATH".
std::vector<std::string> syncedPaths(const fs::path& log) {
  std::vector<std::string> paths;
  if (!fs::exists(log)) return paths;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos) paths.push_back(line.substr(space + 1));
  }
  return paths;
}

TEST_P(SyncedToTheMedium, TheFileAndTheRenameAreSynced) {
  const Syncs& c = GetParam();
  std::optional<ScratchDirectory> scratch;
  std::optional<AppendOnlyDirectory> appendOnly;
  fs::path directory;
  if (c.inPlace) {
    appendOnly.emplace();
    if (!appendOnly->ready()) GTEST_SKIP() << appendOnly->whyNot();
    directory = appendOnly->path();
  } else {
    scratch.emplace();
    directory = scratch->path();
  }
  writeFile(directory / kFileName, kEarlier);
  ScratchDirectory logs;
  const fs::path log = logs.path() / "syncs";

  ProgramRun run;
  run.directory = directory;
  run.keys = testing_support::courierScript();
  run.environment = testing_support::withFileCalls({"APPGEN_CALLS_LOG=" + log.string()});
  const ProgramResult result = testing_support::runProgram(run);

  EXPECT_EQ(result.ending, Ending::exited(0)) << result.errors;
  EXPECT_EQ(readFile(directory / kFileName), expectedFile());
  const std::vector<std::string> synced = syncedPaths(log);
  const std::string where = fs::canonical(directory).string();
  const auto has = [&](const auto& test) {
    return std::any_of(synced.begin(), synced.end(), test);
  };
  if (c.inPlace) {
    EXPECT_TRUE(has([&](const std::string& p) { return p == where + "/" + kFileName; }))
        << "the file written in place is synced";
  } else {
    EXPECT_TRUE(has([&](const std::string& p) { return p.rfind(where + "/.appgen-", 0) == 0; }))
        << "the temporary file is synced before its rename";
    EXPECT_TRUE(has([&](const std::string& p) { return p == where; }))
        << "the directory is synced after the rename";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncedToTheMedium,
                         testing::Values(Syncs{"ByTemporaryFile", false}, Syncs{"InPlace", true}),
                         [](const testing::TestParamInfo<Syncs>& row) {
                           return std::string(row.param.name);
                         });

// ---------------------------------------------------------------------------
// A file replaced by somebody other than its owner stays its owner's, with
// its group and its access list: root replaces it by a temporary file that
// it gives them; a user who may not give a file away writes it in place.

// The access list of `path` as the system stores it, or none.
std::optional<std::string> accessList(const fs::path& path) {
  char buffer[1024];
  const ssize_t size = lgetxattr(path.c_str(), kAccessList, buffer, sizeof buffer);
  if (size < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(size));
}

struct Ownership {
  const char* name;
  bool rootWrites;  // else the unprivileged user writes root's file
};

void PrintTo(const Ownership& o, std::ostream* out) {
  *out << o.name;
}

class OwnerKept : public testing::TestWithParam<Ownership> {};

TEST_P(OwnerKept, TheReplacedFileKeepsItsOwnerGroupAndAccessList) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const Ownership& c = GetParam();
  const RunUser user = RunUser::unprivileged();
  ScratchDirectory directory;
  chmod(directory.path().c_str(), 0777);
  const fs::path file = directory.path() / kFileName;
  writeFile(file, kEarlier);
  const uid_t owner = c.rootWrites ? user.uid : 0;
  const gid_t group = c.rootWrites ? user.gid : 0;
  if (chown(file.c_str(), owner, group) != 0) FAIL() << "chown";
  chmod(file.c_str(), c.rootWrites ? 0600 : 0666);
  // The owner's own access list: one more user may read it.
  const std::string command = "setfacl -m u:" + std::to_string(c.rootWrites ? 0 : user.uid) +
                              ":rw,g::r '" + file.string() + "'";
  if (runCommand(command) != 0) GTEST_SKIP() << "setfacl (package acl) cannot set an ACL here";
  const std::optional<std::string> listBefore = accessList(file);
  ASSERT_TRUE(listBefore.has_value());
  struct stat before {};
  ASSERT_EQ(lstat(file.c_str(), &before), 0);

  ProgramRun run;
  run.directory = directory.path();
  run.keys = testing_support::courierScript();
  if (!c.rootWrites) run.user = user;
  const ProgramResult result = testing_support::runProgram(run);

  EXPECT_EQ(result.ending, Ending::exited(0)) << result.errors;
  EXPECT_EQ(readFile(file), expectedFile());
  struct stat after {};
  ASSERT_EQ(lstat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(accessList(file), listBefore);
  EXPECT_EQ(namesIn(directory.path()), std::vector<std::string>{kFileName});
}

INSTANTIATE_TEST_SUITE_P(Writers, OwnerKept,
                         testing::Values(Ownership{"RootReplacesAUsersFile", true},
                                         Ownership{"UserWritesRootsFile", false}),
                         [](const testing::TestParamInfo<Ownership>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
