// Plain mode on the process's standard input and output: lines read as the
// terminal's own line editing hands them over (its settings are left as
// they are), the locale's character set, and Ctrl+C.
#pragma once

#include <optional>

#include "console/timed_host.hpp"
#include "forms/application_store.hpp"
#include "plain/charset.hpp"

namespace hosts::posix {

// Runs plain mode and returns the exit status. Text goes out and comes in
// in `charset`, or when it is not given in the locale's character set.
int runPlainMode(std::optional<plain::Charset> charset);
// The same, saving into `store`, the session ended by `limits` (its idle
// time counted from the last input, a whole line where the terminal edits
// lines).
int runPlainMode(std::optional<plain::Charset> charset, forms::ApplicationStore& store,
                 const console::SessionLimits& limits = {});

}  // namespace hosts::posix
