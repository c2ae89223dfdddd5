// A program that takes over the console as appgen.exe does, holds a
// temporary file under the writer's guard, and then ends the way its
// argument says: "crash" (an access violation) or "terminate"
// (std::terminate), for the emergency tests to look at what it leaves.
#include <windows.h>

#include <exception>
#include <string>

#include "console/emergency.hpp"
#include "console/screen.hpp"
#include "hosts/windows/console_host.hpp"

namespace {

constexpr const wchar_t* kTemporary = L"emergency-child.tmp";

HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "";
  return console::emergency::runGuarded([&] {
    hosts::windows::ConsoleHost host(openConsole(L"CONIN$"), openConsole(L"CONOUT$"));
    console::Screen screen;
    screen.at(1, 1) = console::Cell{'E', 0x1F};
    screen.cursor = {3, 4, false};
    host.present(screen);
    console::emergency::TemporaryFileGuard temporary(
        [] {
          HANDLE file = CreateFileW(kTemporary, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
          // Left open, as the writer's file is while it is written.
          return file == INVALID_HANDLE_VALUE ? std::string() : std::string("emergency-child.tmp");
        },
        [](const std::string&) { DeleteFileW(kTemporary); });
    if (how == "crash") {
      *static_cast<volatile int*>(nullptr) = 1;
    } else if (how == "terminate") {
      std::terminate();
    }
    return 0;
  });
}
