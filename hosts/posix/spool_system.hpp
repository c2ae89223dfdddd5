// The spool's calls (forms/spool.hpp) made with POSIX calls in the current
// directory: a name given with link(2), which never replaces, and the
// temporary name unlinked (or, where the file system has no hard links,
// renameat2 with RENAME_NOREPLACE where the system has it); the log
// appended with one write of an O_APPEND descriptor; the files counted with
// readdir and the free space read with statvfs.
#pragma once

#include "forms/spool.hpp"

namespace hosts::posix {

forms::SpoolSystem& spoolSystem();

}  // namespace hosts::posix
