// The built program saving an application where the file system works
// against it: a directory whose entries cannot be renamed or removed, one the
// user may not write, files an ACL opens or closes, a limit on the size of a
// file, a full disk, no free inode. Each time the application is saved or the
// failure is reported with the earlier file as it was, and no temporary file
// is ever left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/app_screens.hpp"
#include "support/courier_answers.hpp"
#include "support/hostile_places.hpp"
#include "support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::AppendOnlyDirectory;
using testing_support::Ending;
using testing_support::MountedDirectory;
using testing_support::namesIn;
using testing_support::ProgramResult;
using testing_support::ProgramRun;
using testing_support::readFile;
using testing_support::runCommand;
using testing_support::RunUser;
using testing_support::writeFile;

constexpr const char* kFileName = "CO-ZPH.APP";
constexpr const char* kEarlier = "an earlier application\r\n";
constexpr std::string_view kAccessError = "Path/File access error";
constexpr std::string_view kDiskFull = "Disk full";
constexpr std::string_view kTooManyFiles = "Too many files";

// Small enough that the earlier file and a filler take all of it.
constexpr int kTinyKib = 16;
constexpr int kFewInodes = 16;
constexpr rlim_t kSmallFileLimit = 512;  // the Courier file is larger

std::string expectedFile() {
  return readFile(fs::path(APPGEN_FIXTURES) / testing_support::kCourierFixture);
}

// Where the program runs.
enum class Place {
  Scratch,     // a fresh directory of the temporary directory
  AppendOnly,  // entries can be made, never renamed or removed
  TinyFull,    // a tmpfs of a few KiB, every byte taken
  NoInodes,    // a tmpfs whose every inode is taken
  // A tmpfs whose every inode and every byte is taken, and answers that
  // make the new file longer than the block the earlier one holds.
  NoInodesNoBytes,
};

struct Prepared {
  fs::path directory;
  RunUser user;
};

struct Case {
  const char* name;
  Place place;
  bool earlierFile;
  bool unprivileged;  // run as a user other than root
  // Permissions, owners and ACLs of the directory and the earlier file; an
  // empty result, or the reason the machine cannot make them.
  std::function<std::string(const Prepared&)> prepare;
  std::optional<rlim_t> fileSizeLimit;
  std::string_view failure;  // empty: the application is saved
};

std::string nothing(const Prepared&) {
  return {};
}

std::string needsRoot(const char* what) {
  return geteuid() == 0 ? std::string() : std::string("needs root to ") + what;
}

void giveTo(const fs::path& path, const RunUser& user) {
  if (geteuid() == 0 && chown(path.c_str(), user.uid, user.gid) != 0) {
    throw std::runtime_error("chown " + path.string());
  }
}

std::string aclFor(const Prepared& p, const char* permissions, mode_t mode) {
  if (std::string why = needsRoot("give the file to another owner than the user"); !why.empty()) {
    return why;
  }
  const fs::path file = p.directory / kFileName;
  chmod(file.c_str(), mode);
  const std::string command =
      "setfacl -m u:" + std::to_string(p.user.uid) + ":" + permissions + " '" + file.string() + "'";
  if (runCommand(command) != 0) return "setfacl (package acl) cannot set an ACL here";
  return {};
}

const Case kCases[] = {
    {"AppendOnlyDirectoryNewFile", Place::AppendOnly, false, false, nothing, std::nullopt, {}},
    {"AppendOnlyDirectoryEarlierFile", Place::AppendOnly, true, false, nothing, std::nullopt, {}},
    {"DirectoryNotWritableFileWritable",
     Place::Scratch,
     true,
     true,
     [](const Prepared& p) {
       giveTo(p.directory / kFileName, p.user);
       chmod((p.directory / kFileName).c_str(), 0644);
       chmod(p.directory.c_str(), 0555);
       return std::string();
     },
     std::nullopt,
     {}},
    {"DirectoryNotWritableNoFile", Place::Scratch, false, true,
     [](const Prepared& p) {
       chmod(p.directory.c_str(), 0555);
       return std::string();
     },
     std::nullopt, kAccessError},
    {"StickyDirectoryFileOfAnotherOwnerWritable",
     Place::Scratch,
     true,
     true,
     [](const Prepared& p) {
       if (std::string why = needsRoot("give the file to another owner"); !why.empty()) return why;
       chmod((p.directory / kFileName).c_str(), 0666);
       chmod(p.directory.c_str(), 01777);
       return std::string();
     },
     std::nullopt,
     {}},
    {"AclLetsTheUserWrite",
     Place::Scratch,
     true,
     true,
     [](const Prepared& p) {
       chmod(p.directory.c_str(), 0777);
       return aclFor(p, "rw", 0644);
     },
     std::nullopt,
     {}},
    {"AclForbidsTheUserToWrite", Place::Scratch, true, true,
     [](const Prepared& p) {
       chmod(p.directory.c_str(), 0777);
       return aclFor(p, "r", 0666);
     },
     std::nullopt, kAccessError},
    {"NoWriteBitForAnyone", Place::Scratch, true, false,
     [](const Prepared& p) {
       chmod((p.directory / kFileName).c_str(), 0444);
       return std::string();
     },
     std::nullopt, kAccessError},
    {"FileSizeLimitEarlierFile", Place::Scratch, true, false, nothing, kSmallFileLimit, kDiskFull},
    {"FileSizeLimitInPlace", Place::AppendOnly, true, false, nothing, kSmallFileLimit, kDiskFull},
    {"FileSizeLimitInPlaceNewFile", Place::AppendOnly, false, false, nothing, kSmallFileLimit,
     kDiskFull},
    {"FileSizeLimitNewFile", Place::Scratch, false, false, nothing, kSmallFileLimit, kDiskFull},
    {"DiskFull", Place::TinyFull, true, false, nothing, std::nullopt, kDiskFull},
    {"NoFreeInodeNewFile", Place::NoInodes, false, false, nothing, std::nullopt, kTooManyFiles},
    {"NoFreeInodeEarlierFile", Place::NoInodes, true, false, nothing, std::nullopt, {}},
    {"NoFreeInodeNoFreeByteEarlierFile", Place::NoInodesNoBytes, true, false, nothing, std::nullopt,
     kDiskFull},
};

// The Courier form with every answer after the handle as long as a line may
// be: a file of about 5 KiB. In plain mode, whose lines are read whole: the
// full screen would draw a frame for each of its 4,000 keys.
std::string longCourierLines() {
  constexpr std::size_t kLongest = 255;
  std::string lines = std::to_string(testing_support::kCourierMenuNumber) + "\n" +
                      testing_support::kCourierAnswers[0] + "\n";
  for (std::size_t i = 1; i < testing_support::kCourierAnswers.size(); ++i) {
    lines += std::string(kLongest, 'w') + "\n";
  }
  return lines + "5\n";
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class HostileFileSystem : public testing::TestWithParam<Case> {};

TEST_P(HostileFileSystem, SavesOrReportsAndLeavesNoTemporary) {
  const Case& c = GetParam();
  std::optional<testing_support::ScratchDirectory> scratch;
  std::optional<AppendOnlyDirectory> appendOnly;
  std::optional<MountedDirectory> mounted;
  fs::path directory;
  switch (c.place) {
    case Place::Scratch:
      scratch.emplace();
      directory = scratch->path();
      break;
    case Place::AppendOnly:
      appendOnly.emplace();
      if (!appendOnly->ready()) GTEST_SKIP() << appendOnly->whyNot();
      directory = appendOnly->path();
      break;
    case Place::TinyFull:
    case Place::NoInodes:
    case Place::NoInodesNoBytes:
      mounted.emplace(MountedDirectory::tmpfs(kTinyKib, kFewInodes));
      if (!mounted->ready()) GTEST_SKIP() << mounted->whyNot();
      directory = mounted->path();
      break;
  }
  const Prepared prepared{directory,
                          c.unprivileged ? RunUser::unprivileged() : RunUser{geteuid(), getegid()}};
  const fs::path file = directory / kFileName;
  if (c.earlierFile) writeFile(file, kEarlier);
  if (c.place == Place::TinyFull) testing_support::fillUp(directory, false);
  if (c.place == Place::NoInodes) testing_support::fillUp(directory, true);
  if (c.place == Place::NoInodesNoBytes) {
    testing_support::fillUp(directory, false);
    testing_support::fillUp(directory, true);
  }
  if (std::string why = c.prepare(prepared); !why.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> before = namesIn(directory);

  ProgramRun run;
  run.directory = directory;
  run.keys =
      c.place == Place::NoInodesNoBytes ? longCourierLines() : testing_support::courierScript();
  if (c.place == Place::NoInodesNoBytes) run.arguments = {"--plain"};
  run.fileSizeLimit = c.fileSizeLimit;
  if (c.unprivileged) run.user = prepared.user;
  const ProgramResult result = testing_support::runProgram(run);
  // The scratch directory is removed by the test's own user.
  chmod(directory.c_str(), 0777);

  std::vector<std::string> after = before;
  if (c.failure.empty()) {
    EXPECT_EQ(result.ending, Ending::exited(0)) << result.errors;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readFile(file), expectedFile());
    if (!c.earlierFile) after.push_back(kFileName);
    std::sort(after.begin(), after.end());
  } else {
    EXPECT_EQ(result.ending, Ending::exited(1)) << result.errors;
    // On the screen, or in plain mode on standard error.
    EXPECT_TRUE(result.screen.find(c.failure) != std::string::npos ||
                result.errors.find(c.failure) != std::string::npos)
        << "the report shows " << c.failure << ": "
        << result.screen.substr(result.screen.size() -
                                std::min<std::size_t>(result.screen.size(), 400));
    if (c.earlierFile) {
      EXPECT_EQ(readFile(file), kEarlier) << "the earlier file is as it was";
    } else {
      EXPECT_FALSE(fs::exists(file));
    }
  }
  EXPECT_EQ(namesIn(directory), after) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Places, HostileFileSystem, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
