// The application file written through the POSIX host's file system: what
// each error number is reported as, the permissions a file gets and keeps,
// the files the writer refuses, a removed current directory and a symbolic
// link of the file's name.
#include "hosts/posix/file_system.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "forms/application_file.hpp"
#include "forms/file_writer.hpp"
#include "support/scratch_directory.hpp"
#include "support/writer_runs.hpp"

namespace {

namespace fs = std::filesystem;
using forms::FileError;
using forms::FormKind;
using testing_support::emptyTables;
using testing_support::Outcome;
using testing_support::readFile;
using testing_support::reported;
using testing_support::runWriter;
using testing_support::ScratchDirectory;
using testing_support::tablesWithHandle;
using testing_support::writeFile;

// Sets the process-wide umask for one scope. umask(2) cannot read the mask without setting it, so
// the constructor keeps the value the call returns and the destructor puts it back, also when an
// assertion leaves the test early.
struct UmaskScope {
  explicit UmaskScope(mode_t mask) : previous(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous); }
  mode_t previous;
};

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask 0777
// drops the file type and the set-id and sticky bits. If lstat fails, the test is marked as failed
// and the zeroed struct yields 0.
mode_t permissions(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 0777;
}

// Each row goes through two translations: the host turns the errno value into a FileError, then
// the forms code turns that and the step into the number and message shown to the user.
TEST(FileErrorReport, EachHostErrorHasItsMessage) {
  struct Case {
    int error;
    int number;
    std::string message;
  };
  const std::vector<Case> cases{
      {ENOENT, 76, "Path not found"},
      {EACCES, 75, "Path/File access error"},
      {EPERM, 75, "Path/File access error"},
      {EISDIR, 75, "Path/File access error"},
      {ENOSPC, 61, "Disk full"},
      {EDQUOT, 61, "Disk full"},
      {EMFILE, 67, "Too many files"},
      {ENFILE, 67, "Too many files"},
      {EROFS, 70, "Permission denied"},
      {ETXTBSY, 70, "Permission denied"},
      {EAGAIN, 70, "Permission denied"},
      {EWOULDBLOCK, 70, "Permission denied"},
      {EIO, 57, "Device I/O error"},
      {ENXIO, 68, "Device unavailable"},
      {ENODEV, 68, "Device unavailable"},
      {ENAMETOOLONG, 64, "Bad file name"},
      {EILSEQ, 64, "Bad file name"},
      {EFBIG, 61, "Disk full"},  // beyond the limit on a file's size
      {EBADF, 75, "Path/File access error"},
  };
  for (const Case& c : cases) {
    // The step is Write for every row. It matters for ENOSPC and EDQUOT, which give 61 here but 67
    // at the Create step.
    const forms::FileErrorReport report =
        forms::fileErrorReport({forms::WriteStep::Write, hosts::posix::fileError(c.error)});
    EXPECT_EQ(report.number, c.number) << c.error;
    EXPECT_EQ(report.message, c.message) << c.error;
  }
}

// No room tells the steps apart: at the creating open it is a directory that
// takes no further entry, later a full medium.
TEST(FileErrorReport, NoRoomAtTheCreatingOpenIsTooManyFilesLaterDiskFull) {
  struct Case {
    forms::WriteStep step;
    int number;
    std::string message;
  };
  const std::vector<Case> cases{
      {forms::WriteStep::Create, 67, "Too many files"},
      {forms::WriteStep::Write, 61, "Disk full"},
      {forms::WriteStep::Sync, 61, "Disk full"},
      {forms::WriteStep::Close, 61, "Disk full"},
  };
  // Both errors are crossed with all four steps, so a quota that is used up must read the same as
  // a full medium: EDQUOT gives 67 at Create and 61 at Sync, just like ENOSPC.
  for (int error : {ENOSPC, EDQUOT}) {
    for (const Case& c : cases) {
      const forms::FileErrorReport report =
          forms::fileErrorReport({c.step, hosts::posix::fileError(error)});
      EXPECT_EQ(report.number, c.number) << error << " at step " << int(c.step);
      EXPECT_EQ(report.message, c.message) << error << " at step " << int(c.step);
    }
  }
}

// With no earlier file the expected mode is 0666 less the umask: 0666 & ~027 = 0640. With one, the
// umask must have no say: under 077 a file of mode 0664 stays 0664, though a new one would get
// 0600.
TEST(WriteApplicationFile, NewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
  struct Case {
    mode_t umask;
    int earlierMode;  // -1: no earlier file
    mode_t expected;
  };
  const std::vector<Case> cases{
      {022, -1, 0644}, {027, -1, 0640}, {077, 0664, 0664}, {022, 0600, 0600}, {0, 0200, 0200},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    // Set before the earlier file is made, so that file is created under the mask too. Its mode is
    // therefore set explicitly afterwards, which the umask does not affect.
    UmaskScope mask(c.umask);
    if (c.earlierMode >= 0) {
      writeFile(dir.path() / "AB-ZPH.APP", "earlier");
      fs::permissions(dir.path() / "AB-ZPH.APP", static_cast<fs::perms>(c.earlierMode));
    }
    const forms::FormTables tables = tablesWithHandle(FormKind::Courier, "ab");
    // The writer is handed no directory. The checks below look for the file in `dir`, so that has
    // to be the current directory while this runs.
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Courier, tables, hosts::posix::fileSystem());
    });
    EXPECT_EQ(outcome.status, -1) << outcome.screen;
    EXPECT_EQ(permissions(dir.path() / "AB-ZPH.APP"), c.expected) << std::oct << c.umask;
  }
}

// A user other than root may replace what the system's access check lets
// this user write; root, who may write anything, is refused a file nobody
// has a write bit for.
TEST(WriteApplicationFile, RefusesAFileTheUserMayNotWriteAndRootAReadOnlyOne) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;  // 0: the user running the test
    bool refusedToRoot;
    bool refusedToUser;
  };
  const bool root = ::geteuid() == 0;
  const uid_t someoneElse = root ? 4242 : 0;
  // Root's column follows from the mode alone: 0444 & 0222 is 0, so it is refused, while 0446 &
  // 0222 is 0002, so it may write. For the owner of the 0446 file the owner bits decide and the
  // write bit for others does not help, hence the refusal.
  const std::vector<Case> cases{
      {"read-only", 0444, 0, true, true},
      {"no bits at all", 0000, 0, true, true},
      {"writable by others only, own file", 0446, 0, false, true},
      {"someone else's, not writable by others", 0644, someoneElse, false, true},
      {"someone else's, writable by all", 0666, someoneElse, false, false},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    const fs::path file = dir.path() / "AB-ZPH.APP";
    writeFile(file, "earlier content\r\n");
    // A group of -1 leaves the file's group as it is. A failed chown is recorded and the loop goes
    // on, so the remaining rows are still tried.
    if (c.owner != 0 && ::chown(file.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
      ADD_FAILURE() << "cannot give the file away for: " << c.what;
      continue;
    }
    // The mode comes after the content, because a user other than root could not open a 0444 file
    // to fill it.
    fs::permissions(file, static_cast<fs::perms>(c.mode));
    const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab");
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Artist, tables, hosts::posix::fileSystem());
    });
    if (root ? c.refusedToRoot : c.refusedToUser) {
      EXPECT_EQ(outcome.status, console::kExitFatal) << c.what;
      EXPECT_TRUE(reported(outcome, "Path/File access error")) << c.what << outcome.screen;
      EXPECT_EQ(readFile(file), "earlier content\r\n") << c.what;
    } else {
      EXPECT_EQ(outcome.status, -1) << c.what << outcome.screen;
      EXPECT_EQ(readFile(file), forms::applicationFileContent(FormKind::Artist, tables)) << c.what;
    }
    // Checked for both results: neither a refusal nor a successful replacement may leave a second
    // entry, such as a temporary file, beside the application file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"}) << c.what;
  }
}

TEST(WriteApplicationFile, RefusesADirectoryOrAnyOtherEntryThatIsNoFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> kept;
  };
  const std::vector<Case> cases{
      {"a directory",
       [](const fs::path& path) {
         fs::create_directory(path);
         // The entry inside lets `kept` tell the original directory from an empty one made in its
         // place.
         writeFile(path / "inside", "kept");
       },
       [](const fs::path& path) {
         return fs::is_directory(path) && readFile(path / "inside") == "kept";
       }},
      // Writing into a named pipe would wait for a reader for ever.
      {"a named pipe", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       [](const fs::path& path) { return fs::is_fifo(fs::symlink_status(path)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    const fs::path path = dir.path() / "AB-ZPH.APP";
    // A failed ASSERT in `make` returns from that lambda only, so the case still runs on; the
    // check with `kept` then fails as well.
    c.make(path);
    const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab");
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Artist, tables, hosts::posix::fileSystem());
    });
    EXPECT_EQ(outcome.status, console::kExitFatal);
    EXPECT_TRUE(reported(outcome, "Path/File access error")) << outcome.screen;
    EXPECT_TRUE(c.kept(path));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"});
  }
}

TEST(WriteApplicationFile, RemovedCurrentDirectoryIsPathNotFound) {
  ScratchDirectory dir;
  const fs::path gone = dir.path() / "gone";
  fs::create_directory(gone);
  // The process stays in the directory after its name is removed. Creating a file there fails with
  // ENOENT, which is reported as "Path not found".
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  fs::remove(gone);
  const forms::FormTables tables = tablesWithHandle(FormKind::Artist, "ab");
  const Outcome outcome = runWriter([&](console::Console& con) {
    forms::writeApplicationFile(con, FormKind::Artist, tables, hosts::posix::fileSystem());
  });
  // Goes back to a directory that exists before anything is checked, so a failing check cannot
  // leave the process, and the tests after this one, in the removed one.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(outcome.status, console::kExitFatal);
  EXPECT_TRUE(reported(outcome, "Path not found")) << outcome.screen;
  EXPECT_TRUE(dir.names().empty());
}

TEST(WriteApplicationFile, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  struct Case {
    const char* what;
    bool targetExists;
  };
  for (const Case& c : {Case{"link to a file outside", true}, Case{"dangling link", false}}) {
    // The target lives in a directory of its own, so the list of names in `dir` shows only what
    // the writer left there.
    ScratchDirectory outside;
    const fs::path target = outside.path() / "target";
    if (c.targetExists) writeFile(target, "outside\r\n");
    ScratchDirectory dir;
    fs::create_symlink(target, dir.path() / "AB-ZPH.APP");
    const forms::FormTables tables = tablesWithHandle(FormKind::Coder, "ab");
    const Outcome outcome = runWriter([&](console::Console& con) {
      forms::writeApplicationFile(con, FormKind::Coder, tables, hosts::posix::fileSystem());
    });
    EXPECT_EQ(outcome.status, -1) << c.what << outcome.screen;
    // symlink_status does not follow links, so this holds only if the link itself has given way to
    // a regular file. A plain status would also accept a link to one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "AB-ZPH.APP"))) << c.what;
    EXPECT_EQ(readFile(dir.path() / "AB-ZPH.APP"),
              forms::applicationFileContent(FormKind::Coder, tables));
    if (c.targetExists) {
      EXPECT_EQ(readFile(target), "outside\r\n") << c.what;
    } else {
      // Opening a dangling link with permission to create would make its target, so a target that
      // now exists would show that the writer went through the link.
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.what;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"AB-ZPH.APP"}) << c.what;
  }
}

}  // namespace
