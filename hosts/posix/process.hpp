// What the process sets up before anything else runs.
#pragma once

namespace hosts::posix {

// Called first in main(), before anything opens a descriptor:
// - Each of descriptors 0, 1 and 2 that is closed is opened on /dev/null,
//   so that no descriptor the program opens later (the self-pipe, an
//   application file) takes its place and is read as the keyboard or
//   written as the screen. A closed input then reads as ended; a closed
//   output is opened for reading only, so that writing it fails as it
//   would have, and the program says so.
// - A file that grows beyond the limit on a file's size (ulimit -f) makes
//   the write fail (EFBIG), which the writer reports, instead of ending
//   the process by SIGXFSZ (the emergency handlers leave a signal that is
//   ignored at their start ignored).
void prepareProcess();

}  // namespace hosts::posix
