// The application file writer's calls (forms/file_system.hpp) made with
// POSIX calls, and the table that says what each error number means.
#pragma once

#include "forms/file_system.hpp"

namespace hosts::posix {

// The real file system of the host.
forms::FileSystem& fileSystem();

// What an error number of the host means for the writer.
forms::FileError fileError(int error);

}  // namespace hosts::posix
