#include "hosts/windows/emergency.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "hosts/windows/file_system.hpp"

namespace hosts::windows::emergency {
namespace {

using console::emergency::kMaxRestoreBytes;
using console::emergency::kMaxTemporaryPath;

// How long a way out waits for a temporary file being created to be guarded.
constexpr int kGuardWaitSteps = 1000;
constexpr DWORD kGuardWaitStepMs = 1;

struct RestoreBytes {
  std::array<char, kMaxRestoreBytes> data{};
  std::size_t size = 0;
};

// The handlers' state, global because the control handler runs on a thread
// of its own and the crash filter can reach nothing else. The session
// changes only while no handler of ours is installed. The cursor and the
// restore bytes are swapped in whole with one atomic store each; the
// temporary path is armed only once it is complete, and while a writer
// creates its file (`creatingThread`), a way out on another thread waits.
struct State {
  std::atomic<bool> active{false};
  std::atomic<bool> restored{false};
  Session session{};
  std::atomic<bool> cursorSet{false};
  std::atomic<std::uint32_t> cursor{0};  // X in the low half, Y in the high half
  std::array<RestoreBytes, 2> restore{};
  std::atomic<int> currentRestore{0};
  std::array<wchar_t, kMaxTemporaryPath + 1> temporary{};
  std::atomic<bool> temporarySet{false};
  std::atomic<DWORD> creatingThread{0};
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
};

constinit State gState;

std::uint32_t packed(COORD at) {
  return static_cast<std::uint16_t>(at.X) |
         (static_cast<std::uint32_t>(static_cast<std::uint16_t>(at.Y)) << 16);
}

COORD unpacked(std::uint32_t bits) {
  return {static_cast<SHORT>(bits & 0xFFFF), static_cast<SHORT>(bits >> 16)};
}

void removeTemporaryFile() {
  for (int step = 0; step < kGuardWaitSteps; ++step) {
    const DWORD creating = gState.creatingThread.load();
    if (creating == 0 || creating == GetCurrentThreadId()) break;
    Sleep(kGuardWaitStepMs);
  }
  if (gState.temporarySet.exchange(false)) DeleteFileW(gState.temporary.data());
}

BOOL WINAPI onControl(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interrupt && gState.session.breakEvent != nullptr) {
    SetEvent(gState.session.breakEvent);
    return TRUE;
  }
  // Ctrl+C that ends the program, the console's close, logoff, shutdown:
  // the default handler ends the process once the console is given back.
  console::emergency::restoreTerminal();
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  console::emergency::restoreTerminal();
  if (gState.previousFilter != nullptr) return gState.previousFilter(exception);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Keeps the name a way out removes, the wide one the file system creates
// files under; false when it is too long to keep or no valid name.
bool guardTemporaryFile(const std::string& path) {
  gState.temporarySet = false;
  const std::optional<std::wstring> wide = wideName(path);
  if (!wide || wide->empty() || wide->size() > kMaxTemporaryPath) return false;
  std::copy(wide->begin(), wide->end(), gState.temporary.begin());
  gState.temporary[wide->size()] = L'\0';
  gState.temporarySet = true;
  return true;
}

}  // namespace

void begin(const Session& session) {
  if (gState.active) end();
  gState.session = session;
  gState.restored = false;
  gState.active = true;
  SetConsoleCtrlHandler(onControl, TRUE);
  gState.previousFilter = SetUnhandledExceptionFilter(onCrash);
}

void end() {
  if (!gState.active) return;
  SetUnhandledExceptionFilter(gState.previousFilter);
  gState.previousFilter = nullptr;
  SetConsoleCtrlHandler(onControl, FALSE);
  gState.active = false;
  gState.session = Session{};
}

void setCursor(std::optional<COORD> at) {
  if (at) gState.cursor = packed(*at);
  gState.cursorSet = at.has_value();
}

}  // namespace hosts::windows::emergency

namespace console::emergency {

using hosts::windows::emergency::gState;
using hosts::windows::emergency::removeTemporaryFile;
using hosts::windows::emergency::RestoreBytes;
using hosts::windows::emergency::Session;

void setRestoreSequence(std::string_view bytes) {
  if (bytes.size() > kMaxRestoreBytes) return;
  const int spare = 1 - gState.currentRestore.load();
  RestoreBytes& target = gState.restore[static_cast<std::size_t>(spare)];
  std::copy(bytes.begin(), bytes.end(), target.data.begin());
  target.size = bytes.size();
  gState.currentRestore.store(spare);
}

void restoreTerminal() {
  const DWORD savedError = GetLastError();
  if (gState.active && !gState.restored.exchange(true)) {
    const Session& s = gState.session;
    if (s.byteOutput != nullptr) {
      const RestoreBytes& bytes =
          gState.restore[static_cast<std::size_t>(gState.currentRestore.load())];
      DWORD written = 0;
      WriteFile(s.byteOutput, bytes.data.data(), static_cast<DWORD>(bytes.size), &written, nullptr);
    }
    std::optional<COORD> cursor;
    if (gState.cursorSet) cursor = hosts::windows::emergency::unpacked(gState.cursor);
    hosts::windows::restoreConsole(s.found, cursor);
  }
  removeTemporaryFile();
  SetLastError(savedError);
}

TemporaryFileGuard::TemporaryFileGuard(const Create& create, Remove remove)
    : remove_(std::move(remove)) {
  // A way out on another thread waits until the file is guarded.
  gState.creatingThread = GetCurrentThreadId();
  path_ = create();
  if (!path_.empty()) guarded_ = hosts::windows::emergency::guardTemporaryFile(path_);
  gState.creatingThread = 0;
}

TemporaryFileGuard::~TemporaryFileGuard() {
  if (path_.empty()) return;
  // Removed before it stops being guarded: a way out in between finds it gone.
  remove_(path_);
  if (guarded_) gState.temporarySet = false;
}

void TemporaryFileGuard::release() {
  if (guarded_) gState.temporarySet = false;
  guarded_ = false;
  path_.clear();
}

void removeGuardedTemporary() {
  removeTemporaryFile();
}

}  // namespace console::emergency
