// The application file writer's calls (forms/file_system.hpp) made with the
// Windows API, and the one table that says what each of its error codes
// means. Names come as UTF-8 and are used as their UTF-16 (wide) names, so
// a name with CP437 letters beyond ASCII (Ç, é, ñ ...) is created as those
// letters whatever the system's code page.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "forms/file_system.hpp"

namespace hosts::windows {

// The real file system of the host.
forms::FileSystem& fileSystem();

// What a GetLastError code means for the writer.
forms::FileError fileError(DWORD error);

// Moves the file `from` to `to` with MoveFileExW and `flags` (written
// through), tried again for up to 2 s while another process holds either
// for a moment (antivirus, the search indexer, a sync client). The last
// error, or ERROR_SUCCESS.
DWORD moveFile(const std::wstring& from, const std::wstring& to, DWORD flags);

// The UTF-16 form of a UTF-8 name, or nothing when it is no valid UTF-8.
std::optional<std::wstring> wideName(const std::string& name);

}  // namespace hosts::windows
