#include "hosts/windows/console_emergency.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace hosts::windows::emergency {
namespace {

struct RestoreBytes {
  std::array<char, kMaxRestoreBytes> data{};
  std::size_t size = 0;
};

// The handlers' state, global because the control handler runs on a thread
// of its own and the crash filter can reach nothing else. The session
// changes only while no handler of ours is installed; the cursor and the
// restore bytes are swapped in whole with one atomic store each.
struct State {
  std::atomic<bool> active{false};
  std::atomic<bool> restored{false};
  Session session{};
  std::atomic<bool> cursorSet{false};
  std::atomic<std::uint32_t> cursor{0};  // X in the low half, Y in the high half
  std::array<RestoreBytes, 2> restore{};
  std::atomic<int> currentRestore{0};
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

BOOL WINAPI onControl(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interrupt && gState.session.breakEvent != nullptr) {
    SetEvent(gState.session.breakEvent);
    return TRUE;
  }
  // Ctrl+C that ends the program, the console's close, logoff, shutdown:
  // the default handler ends the process once the console is given back.
  restore();
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  restore();
  if (gState.previousFilter != nullptr) return gState.previousFilter(exception);
  return EXCEPTION_CONTINUE_SEARCH;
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

void setRestoreBytes(std::string_view bytes) {
  if (bytes.size() > kMaxRestoreBytes) return;
  const int spare = 1 - gState.currentRestore.load();
  RestoreBytes& target = gState.restore[static_cast<std::size_t>(spare)];
  std::copy(bytes.begin(), bytes.end(), target.data.begin());
  target.size = bytes.size();
  gState.currentRestore.store(spare);
}

void restore() {
  if (!gState.active || gState.restored.exchange(true)) return;
  const Session& s = gState.session;
  std::optional<COORD> cursor;
  if (gState.cursorSet) cursor = unpacked(gState.cursor);
  if (s.byteOutput != nullptr) {
    const RestoreBytes& bytes =
        gState.restore[static_cast<std::size_t>(gState.currentRestore.load())];
    DWORD written = 0;
    WriteFile(s.byteOutput, bytes.data.data(), static_cast<DWORD>(bytes.size), &written, nullptr);
  }
  restoreConsole(s.found, cursor);
}

}  // namespace hosts::windows::emergency
