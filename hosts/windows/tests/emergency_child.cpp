// A program that takes over the console as appgen.exe does, holds a
// temporary file (named by its second argument) under the writer's guard,
// and then ends the way its first argument says: "crash" (an access
// violation), "terminate" (std::terminate), "wait" (keys from standard
// input, not the console, and a wait of up to ten seconds for a control
// event to end it) or anything else (a normal end), for the emergency tests
// to look at what it leaves.
#include <windows.h>

#include <exception>
#include <string>

#include "console/emergency.hpp"
#include "console/screen.hpp"
#include "console_support.hpp"
#include "forms/file_system.hpp"
#include "hosts/windows/console_host.hpp"
#include "hosts/windows/emergency.hpp"
#include "hosts/windows/file_system.hpp"

namespace {

using testing_support::openConsole;

constexpr DWORD kLongestWaitMs = 10000;

}  // namespace

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "";
  const std::string temporaryName = argc > 2 ? argv[2] : "emergency-child.tmp";
  const std::wstring wideTemporary(temporaryName.begin(), temporaryName.end());  // ASCII
  return console::emergency::runGuarded(hosts::windows::emergency::wayOut(), [&] {
    const HANDLE keys = how == "wait" ? GetStdHandle(STD_INPUT_HANDLE) : openConsole(L"CONIN$");
    hosts::windows::ConsoleHost host(
        keys, openConsole(L"CONOUT$"),
        {.style = {}, .way = hosts::windows::ConsoleWay::Cells, .palette = {}, .mouse = false});
    console::Screen screen;
    screen.at(1, 1) = console::Cell{'E', 0x1F};
    screen.cursor = {3, 4, false};
    host.present(screen);
    forms::GuardedTemporary temporary(
        hosts::windows::fileSystem(),
        [&] {
          HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
          // Left open, as the writer's file is while it is written.
          return file == INVALID_HANDLE_VALUE ? std::string() : temporaryName;
        },
        [&](const std::string&) { DeleteFileW(wideTemporary.c_str()); });
    if (how == "crash") {
      *static_cast<volatile int*>(nullptr) = 1;
    } else if (how == "terminate") {
      std::terminate();
    } else if (how == "wait") {
      Sleep(kLongestWaitMs);
    }
    return 0;
  });
}
