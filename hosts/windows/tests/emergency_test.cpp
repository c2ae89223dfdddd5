// The ways out that pass by the host's destructor, for real: a child
// process takes over the console, holds a guarded temporary file and then
// crashes or reaches std::terminate; the console must be as it was before
// and the temporary gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "console_support.hpp"

namespace {

using testing_support::openConsole;
using testing_support::TestConsole;

// Each test's own name: the tests may run at the same time in one directory.
constexpr const wchar_t* kCrashTemporary = L"emergency-crash.tmp";
constexpr const wchar_t* kNormalTemporary = L"emergency-normal.tmp";
constexpr const wchar_t* kEventTemporary = L"emergency-event.tmp";
constexpr DWORD kPollMs = 20;
constexpr DWORD kEventEndMs = 5000;
constexpr DWORD kChildWaitMs = 20000;
constexpr DWORD kExitUncaught = 1;

struct ConsoleSnapshot {
  DWORD inputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  BOOL cursorVisible = FALSE;
};

ConsoleSnapshot snapshot(const TestConsole& c, HANDLE output) {
  ConsoleSnapshot s;
  GetConsoleMode(c.input(), &s.inputMode);
  s.inputCodePage = GetConsoleCP();
  s.outputCodePage = GetConsoleOutputCP();
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(output, &cursor);
  s.cursorVisible = cursor.bVisible;
  return s;
}

std::wstring childPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"windows_emergency_child.exe";
}

// Runs the child to its end; its exit code.
DWORD runChild(const std::wstring& how, const std::wstring& temporary) {
  std::wstring command = L"\"" + childPath() + L"\" " + how + L" " + temporary;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start the child";
    return 0;
  }
  WaitForSingleObject(process.hProcess, kChildWaitMs);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(WindowsEmergency, ACrashOrTerminateGivesTheConsoleBackAndRemovesTheTemporary) {
  struct Case {
    const wchar_t* how;
    DWORD exitCode;
  };
  const std::vector<Case> cases{
      {L"crash", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
      {L"terminate", kExitUncaught},
  };
  TestConsole c(80, 25);
  HANDLE output = openConsole(L"CONOUT$");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.how, k.how + wcslen(k.how)));
    DeleteFileW(kCrashTemporary);
    const ConsoleSnapshot before = snapshot(c, output);
    EXPECT_EQ(runChild(k.how, kCrashTemporary), k.exitCode);
    const ConsoleSnapshot after = snapshot(c, output);
    EXPECT_EQ(after.inputMode, before.inputMode);
    EXPECT_EQ(after.inputCodePage, before.inputCodePage);
    EXPECT_EQ(after.outputCodePage, before.outputCodePage);
    EXPECT_EQ(after.cursorVisible, before.cursorVisible);
    EXPECT_EQ(GetFileAttributesW(kCrashTemporary), INVALID_FILE_ATTRIBUTES);
  }
  CloseHandle(output);
}

BOOL WINAPI ignoreControl(DWORD) {
  return TRUE;
}

// Ctrl+C, like the console's close, logoff and shutdown, ends a program
// whose keys do not come from the console through the control handler, on
// a thread of its own. The event goes to every process of the console
// (wine sends it to no single process group); the test ignores it.
TEST(WindowsEmergency, AControlEventThatEndsTheProgramGivesTheConsoleBack) {
  TestConsole c(80, 25);
  HANDLE output = openConsole(L"CONOUT$");
  DeleteFileW(kEventTemporary);
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE keysRead = nullptr;
  HANDLE keysWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&keysRead, &keysWrite, &inherited, 0));
  SetHandleInformation(keysWrite, HANDLE_FLAG_INHERIT, 0);
  const ConsoleSnapshot before = snapshot(c, output);

  std::wstring command = L"\"" + childPath() + L"\" wait " + kEventTemporary;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keysRead;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  // Once its temporary is there, the child has taken the console over.
  for (DWORD waited = 0;
       GetFileAttributesW(kEventTemporary) == INVALID_FILE_ATTRIBUTES && waited < kChildWaitMs;
       waited += kPollMs) {
    Sleep(kPollMs);
  }
  ASSERT_NE(GetFileAttributesW(kEventTemporary), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  SetConsoleCtrlHandler(ignoreControl, TRUE);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  // Ended by the event, well before its own wait of ten seconds is over.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, kEventEndMs), WAIT_OBJECT_0);
  SetConsoleCtrlHandler(ignoreControl, FALSE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(keysWrite);
  CloseHandle(keysRead);

  const ConsoleSnapshot after = snapshot(c, output);
  EXPECT_EQ(after.inputMode, before.inputMode);
  EXPECT_EQ(after.outputCodePage, before.outputCodePage);
  EXPECT_EQ(after.cursorVisible, before.cursorVisible);
  EXPECT_EQ(GetFileAttributesW(kEventTemporary), INVALID_FILE_ATTRIBUTES);
  CloseHandle(output);
}

TEST(WindowsEmergency, ANormalEndGivesTheCodePageBackAndLeavesTheLastScreen) {
  // The child with no way out named ends through the host's destructor;
  // its screen shows that it had the console, as in the test above.
  TestConsole c(80, 25);
  HANDLE output = openConsole(L"CONOUT$");
  SetConsoleOutputCP(850);
  EXPECT_EQ(runChild(L"normal", kNormalTemporary), 0u);
  EXPECT_EQ(GetConsoleOutputCP(), 850u);
  CHAR_INFO cell{};
  SMALL_RECT area{0, 0, 0, 0};
  ReadConsoleOutputW(output, &cell, {1, 1}, {0, 0}, &area);
  EXPECT_EQ(cell.Char.UnicodeChar, L'E');
  EXPECT_EQ(GetFileAttributesW(kNormalTemporary), INVALID_FILE_ATTRIBUTES);
  CloseHandle(output);
}

}  // namespace
