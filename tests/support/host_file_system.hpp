// The file system of the host the tests are built for, for tests of the
// core that only need some real file system to hand the main loop.
#pragma once

#include "forms/file_system.hpp"

#if defined(_WIN32)
#include "hosts/windows/file_system.hpp"
#else
#include "hosts/posix/file_system.hpp"
#endif

namespace testing_support {

inline forms::FileSystem& hostFileSystem() {
#if defined(_WIN32)
  return hosts::windows::fileSystem();
#else
  return hosts::posix::fileSystem();
#endif
}

}  // namespace testing_support
