// The ways out that do not pass through the host's destructor: a signal or
// console event that ends the program, a crash, std::terminate. Everything
// they need is prepared beforehand, while the program runs: the bytes that
// give the terminal back, and the temporary file a writer has in progress.
// An ending way out writes the one, removes the other, gives the terminal
// its settings back and ends the process so that its parent sees why.
//
// Each host implements this header with the means of its platform.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace console::emergency {

// The longest restore sequence and temporary path that are kept.
inline constexpr std::size_t kMaxRestoreBytes = 128;
inline constexpr std::size_t kMaxTemporaryPath = 4096;

// The bytes every emergency way out writes to give the terminal back (the
// cursor where the last screen had it, shown, the colours and autowrap as
// the shell expects them). Kept up to date before each frame; a sequence
// longer than kMaxRestoreBytes is ignored.
void setRestoreSequence(std::string_view bytes);

// A temporary file that an ending way out removes while it is guarded.
// `create` makes the file and returns its path, or an empty path when it
// made none; no ending way out can come between the file's creation and
// its guarding. The file is removed with `remove` when the guard ends
// unless it was released first (it has become the real file). One guard
// at a time.
class TemporaryFileGuard {
 public:
  using Create = std::function<std::string()>;
  using Remove = std::function<void(const std::string& path)>;

  TemporaryFileGuard(const Create& create, Remove remove);
  ~TemporaryFileGuard();
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  // Whether `create` made a file.
  bool created() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // The file is no longer temporary: nothing removes it any more.
  void release();

 private:
  std::string path_;
  Remove remove_;
  bool guarded_ = false;  // a path too long to keep is removed only by `remove`
};

// Writes the restore sequence, puts the terminal's settings back and removes
// the guarded temporary file. Safe to call from a signal handler.
void restoreTerminal();

// Removes the guarded temporary file, if one is left: for the way out of
// an exception, once the unwinding has given the terminal back.
void removeGuardedTemporary();

// Runs the whole program: an exception that escapes `body` (or reaches
// std::terminate) ends it with status 1 and a one-line message on standard
// error, written after the terminal has been given back. The same on every
// host (console/emergency.cpp).
int runGuarded(const std::function<int()>& body);

}  // namespace console::emergency
