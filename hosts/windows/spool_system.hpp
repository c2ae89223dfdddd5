// The spool's calls (forms/spool.hpp) made with the Windows API in the
// current directory: a name given with MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, which fails on a taken name rather than
// replace it; the log appended with one WriteFile on a handle opened for
// appending only; the files counted with FindFirstFileW and the free space
// read with GetDiskFreeSpaceExW. Names are UTF-8, used as their wide names.
#pragma once

#include <string>

#include "forms/spool.hpp"

namespace hosts::windows {

forms::SpoolSystem& spoolSystem();

// Makes the directory `path` (in the ANSI code page, as the command line
// comes) the current one; the system's words for why not otherwise.
bool enterDirectory(const std::string& path, std::string& why);

}  // namespace hosts::windows
