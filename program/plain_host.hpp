// Plain mode on the process's standard input and output.
#pragma once

#include "program/options.hpp"

namespace program {

// Text goes out and comes in in the locale's character set, unless
// --charset names one. Returns the exit status.
int runPlain(const Options& options);

}  // namespace program
