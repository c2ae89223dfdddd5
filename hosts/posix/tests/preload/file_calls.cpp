// Loaded into the built program (LD_PRELOAD) by the file-system tests, to
// see and steer the calls it makes of the system where no test could reach
// otherwise. Each part acts only when its variable is set:
//
//   APPGEN_CALLS_LOG=path     appends "fsync PATH" or "fdatasync PATH" for
//                             each such call, PATH what the descriptor names
//   APPGEN_CALLS_TARGET=name  the file name the two below act on; "prefix*"
//                             names every file whose name begins so
//   APPGEN_CALLS_PAUSE=dir    at the first open of the target for writing,
//                             creates dir/opening and waits
//                             (up to 5 s) for dir/go before it opens, so the
//                             test can swap the file meanwhile
//   APPGEN_CALLS_SLOW=path    writes to the target store 64 bytes a call
//                             and take 20 ms each; the first creates `path`,
//                             so the test knows the write is under way
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kSlowChunk = 64;
constexpr int kPauseSteps = 500;
constexpr long kPauseStepNanoseconds = 10L * 1000 * 1000;
constexpr long kSlowNanoseconds = 20L * 1000 * 1000;

using OpenCall = int (*)(const char*, int, ...);
using WriteCall = ssize_t (*)(int, const void*, size_t);
using SyncCall = int (*)(int);

template <typename Call>
Call next(const char* name) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The target names one file, or all whose names begin alike ("name*").
bool isTarget(const char* path) {
  const char* target = std::getenv("APPGEN_CALLS_TARGET");
  if (target == nullptr) return false;
  const size_t length = std::strlen(target);
  if (length > 0 && target[length - 1] == '*') {
    return std::strncmp(baseName(path), target, length - 1) == 0;
  }
  return std::strcmp(baseName(path), target) == 0;
}

// What `fd` names, or an empty text.
void pathOf(int fd, char (&path)[PATH_MAX]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
}

void logCall(const char* call, int fd) {
  const char* log = std::getenv("APPGEN_CALLS_LOG");
  if (log == nullptr) return;
  char path[PATH_MAX];
  pathOf(fd, path);
  char line[PATH_MAX + 32];
  const int size = std::snprintf(line, sizeof line, "%s %s\n", call, path);
  const int out = next<OpenCall>("open")(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (next<WriteCall>("write")(out, line, static_cast<size_t>(size)) < 0) {
  }
  close(out);
}

bool gPaused = false;
bool gMarked = false;

void createFile(const char* path) {
  const int made = next<OpenCall>("open")(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made >= 0) close(made);
}

void pauseBeforeTarget(const char* path, int flags) {
  const char* pause = std::getenv("APPGEN_CALLS_PAUSE");
  if (pause == nullptr || gPaused || (flags & O_ACCMODE) == O_RDONLY || !isTarget(path)) {
    return;
  }
  gPaused = true;
  char opening[PATH_MAX];
  char go[PATH_MAX];
  std::snprintf(opening, sizeof opening, "%s/opening", pause);
  std::snprintf(go, sizeof go, "%s/go", pause);
  createFile(opening);
  const timespec step{0, kPauseStepNanoseconds};
  for (int i = 0; i < kPauseSteps && access(go, F_OK) != 0; ++i) nanosleep(&step, nullptr);
}

int openWith(const char* name, const char* path, int flags, va_list modes) {
  const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(modes, int)) : 0;
  pauseBeforeTarget(path, flags);
  return next<OpenCall>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = openWith("open", path, flags, modes);
  va_end(modes);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = openWith("open64", path, flags, modes);
  va_end(modes);
  return fd;
}

ssize_t write(int fd, const void* data, size_t size) {
  const WriteCall real = next<WriteCall>("write");
  const char* marker = std::getenv("APPGEN_CALLS_SLOW");
  struct stat status {};
  if (marker == nullptr || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return real(fd, data, size);
  }
  char path[PATH_MAX];
  pathOf(fd, path);
  if (!isTarget(path)) return real(fd, data, size);
  const ssize_t n = real(fd, data, size < kSlowChunk ? size : kSlowChunk);
  if (!gMarked) {
    gMarked = true;
    createFile(marker);
  }
  const timespec pause{0, kSlowNanoseconds};
  nanosleep(&pause, nullptr);
  return n;
}

int fsync(int fd) {
  logCall("fsync", fd);
  return next<SyncCall>("fsync")(fd);
}

int fdatasync(int fd) {
  logCall("fdatasync", fd);
  return next<SyncCall>("fdatasync")(fd);
}

}  // extern "C"
