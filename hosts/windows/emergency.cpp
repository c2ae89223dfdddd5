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
  // Ctrl+C that ends the program, the console's close (logoff and
  // shutdown come here only to programs without user32):
  // the default handler ends the process once the console is given back.
  restoreTerminal();
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  restoreTerminal();
  if (gState.previousFilter != nullptr) return gState.previousFilter(exception);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Keeps the name a way out removes, the wide one the file system creates
// files under, unless it is too long to keep or no valid name.
void guardTemporaryFile(const std::string& path) {
  gState.temporarySet = false;
  const std::optional<std::wstring> wide = wideName(path);
  if (!wide || wide->empty() || wide->size() > kMaxTemporaryPath) return;
  std::copy(wide->begin(), wide->end(), gState.temporary.begin());
  gState.temporary[wide->size()] = L'\0';
  gState.temporarySet = true;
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
    const RestoreBytes& bytes =
        gState.restore[static_cast<std::size_t>(gState.currentRestore.load())];
    DWORD written = 0;
    if (s.byteOutput != nullptr) {
      WriteFile(s.byteOutput, bytes.data.data(), static_cast<DWORD>(bytes.size), &written, nullptr);
    }
    if (s.restoreOnConsole && s.found.api != nullptr && s.found.output != nullptr) {
      // The sequence is ASCII: each byte is its own character.
      std::array<wchar_t, kMaxRestoreBytes> text{};
      std::copy(bytes.data.begin(), bytes.data.begin() + static_cast<std::ptrdiff_t>(bytes.size),
                text.begin());
      s.found.api->writeText(s.found.output, text.data(), static_cast<DWORD>(bytes.size), written);
    }
    std::optional<COORD> cursor;
    if (gState.cursorSet) cursor = unpacked(gState.cursor);
    restoreConsole(s.found, cursor);
  }
  removeTemporaryFile();
  SetLastError(savedError);
}

std::string guardTemporary(const std::function<std::string()>& create) {
  // A way out on another thread waits until the file is guarded.
  gState.creatingThread = GetCurrentThreadId();
  std::string path = create();
  if (!path.empty()) guardTemporaryFile(path);
  gState.creatingThread = 0;
  return path;
}

void releaseTemporary() {
  gState.temporarySet = false;
}

void removeGuardedTemporary() {
  removeTemporaryFile();
}

console::emergency::HostWayOut wayOut() {
  return {restoreTerminal, removeGuardedTemporary};
}

}  // namespace hosts::windows::emergency
