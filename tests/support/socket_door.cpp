#include "support/socket_door.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/scratch_directory.hpp"

namespace testing_support {

pid_t startSocketDoor(const std::string& directory, int doorEnd, int callerEnd) {
  const std::string drop = directory + "/door32.sys";
  writeFile(drop, "2\r\n" + std::to_string(kSocketDoorHandle) +
                      "\r\n38400\r\nTest BBS\r\n1\r\nCarl Olsen\r\nco "
                      "Courier\r\n10\r\n45\r\n1\r\n5\r\n");
  const std::string option = "--door=" + drop;
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(callerEnd);
    dup2(doorEnd, kSocketDoorHandle);
    if (doorEnd != kSocketDoorHandle) close(doorEnd);
    const int quiet = ::open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execl(APPGEN_BINARY, APPGEN_BINARY, option.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace testing_support
