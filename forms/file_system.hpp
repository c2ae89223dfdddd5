// The calls the application file writer makes of the host's file system,
// the same for every host. Each host implements them with its own calls and
// says what went wrong in the words of FileError, from one table of its own
// error codes. Names are UTF-8 and name a file of the current directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace forms {

// What went wrong in a call, whatever the host.
enum class FileError {
  None,
  Interrupted,        // stopped before it did anything; calling again is safe
  Exists,             // a file of that name is there already
  NotFound,           // the current directory or the path does not exist
  AccessDenied,       // the file may not be written or created, or is a directory
  NoSpace,            // the medium is full, the directory takes no further entry,
                      // or the file may grow no further
  TooManyOpen,        // no further file can be opened
  WriteProtected,     // the medium is read-only
  Busy,               // another process holds the file shared or locked
  DeviceError,        // a read or write fault, a bad sector
  DeviceUnavailable,  // the drive or device does not exist
  NotReady,           // the drive is not ready
  MediaError,         // the drive does not recognise the medium
  BadName,            // the host refuses the name
  Other,
};

// An open file or directory, in the host's own terms.
enum class FileHandle : std::uintptr_t {};

// What stands under a name.
enum class EntryKind { None, File, Link, Directory, Other };

struct Entry {
  EntryKind kind = EntryKind::None;
  // For a file: whether this user may write it, as the host judges it.
  bool writable = false;
  // For a file: its permissions in the host's own terms, for a file that
  // replaces it to keep.
  std::uint32_t permissions = 0;
  // For a file: what tells it apart from any other file in the host's own
  // terms (on POSIX its device and file number), so that an open can check
  // that it is the file that was inspected.
  std::uint64_t volume = 0;
  std::uint64_t identity = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // What the name stands for; a name that does not exist is no error.
  // Does not follow a symbolic link.
  virtual FileError inspect(const std::string& name, Entry& entry) = 0;

  // Whether a new file of this user's can be made in the current directory
  // and then either renamed over `name` or removed again. Where it cannot
  // (a directory the user may not write, or whose entries can never be
  // renamed or removed), the file is written in place. A host that cannot
  // tell says yes: the writer still falls back when a step refuses.
  virtual bool temporaryPossible(const std::string& name) = 0;

  // Opens `name` for writing in place without emptying it: creates it with
  // the host's default permissions when `inspected` found nothing, else
  // opens the file that is there, keeping its permissions. Refuses
  // (AccessDenied) anything but the regular file `inspected` told of, such
  // as another file or a FIFO swapped in since; never waits for a reader
  // and does not follow a symbolic link.
  virtual FileError openInPlace(const std::string& name, const Entry& inspected,
                                FileHandle& file) = 0;
  // Whether a file may grow to `size` bytes at all: the process's own limit
  // on a file's size. NoSpace where it may not.
  virtual FileError sizeAllowed(std::uint64_t size) = 0;
  // Makes sure the open file can hold `size` bytes from its start before a
  // byte of it is overwritten: room on the medium is reserved where the
  // host can reserve it, else counted. NoSpace where there is not enough;
  // the content stays as it was either way.
  virtual FileError reserve(FileHandle file, std::uint64_t size) = 0;
  // Cuts (or extends) the open file to exactly `size` bytes.
  virtual FileError truncate(FileHandle file, std::uint64_t size) = 0;
  // Holds back (true) or lets through again (false) the ways out from
  // outside that end the program, such as a signal, while a file is written
  // in place; one held back acts as soon as it is let through.
  virtual void holdEndings(bool held) = 0;

  // The current directory, so that a rename in it can be made to last.
  virtual FileError openDirectory(FileHandle& directory) = 0;

  // Creates a new file for writing, and fails with Exists when the name is
  // taken (also by a symbolic link). It is created with the permissions of
  // `replacing` when that is a file, else with the host's default ones; it
  // is never open to more users than the file it is to replace.
  virtual FileError createNew(const std::string& name, const Entry& replacing,
                              FileHandle& file) = 0;
  // Gives an open file exactly the permissions an Entry told of (creation
  // may have narrowed them).
  virtual FileError setPermissions(FileHandle file, std::uint32_t permissions) = 0;
  // Gives the new file `file` the owner, the group and the access list of
  // the file `name`, so that a file made by another user (root, a member of
  // the file's group) stays its owner's. AccessDenied where this process may
  // not give them: the file is then written in place instead.
  virtual FileError keepOwner(FileHandle file, const std::string& name) = 0;

  // Writes some of `bytes` and says how many in `written`.
  virtual FileError write(FileHandle file, std::string_view bytes, std::size_t& written) = 0;
  // Makes what was written last, on the medium.
  virtual FileError flush(FileHandle file) = 0;
  // Closes a file or the directory; after an Interrupted close it is closed
  // all the same.
  virtual FileError close(FileHandle handle) = 0;

  // Gives the file `from` the name `to` in one step, replacing what `to`
  // stood for.
  virtual FileError replace(const std::string& from, const std::string& to) = 0;
  virtual FileError remove(const std::string& name) = 0;
  // Makes the directory's entries, a rename among them, last. A directory
  // that cannot be flushed this way is no error.
  virtual FileError flushDirectory(FileHandle directory) = 0;

  // The temporary file of a write in progress, which the host's ways out
  // that end the program (a signal, a console event, a crash) remove until
  // it is released. `create` makes it and returns its name, or an empty
  // name when it made none; no such way out comes between its creation and
  // its guarding. One at a time. A host without such ways out only calls
  // `create`.
  virtual std::string guardTemporary(const std::function<std::string()>& create) = 0;
  // The guarded file is no longer the ways out's to remove: it has become
  // the real file, or the writer has removed it.
  virtual void releaseTemporary() = 0;
};

// A temporary file guarded through `fs` while it lives (FileSystem::
// guardTemporary). When it goes, `remove` removes it, unless it was
// released first (it has become the real file); it is removed before it
// stops being guarded, so a way out in between finds it gone.
class GuardedTemporary {
 public:
  using Create = std::function<std::string()>;
  using Remove = std::function<void(const std::string& name)>;

  GuardedTemporary(FileSystem& fs, const Create& create, Remove remove);
  ~GuardedTemporary();
  GuardedTemporary(const GuardedTemporary&) = delete;
  GuardedTemporary& operator=(const GuardedTemporary&) = delete;

  // Whether `create` made a file.
  bool created() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

  // The file is no longer temporary: nothing removes it any more.
  void release();

 private:
  FileSystem& fs_;
  std::string name_;
  Remove remove_;
};

}  // namespace forms
