// The page's emergency ways out: the temporary file guard, and an
// exception that escapes the program.
#include "console/emergency.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using console::emergency::runGuarded;
using console::emergency::TemporaryFileGuard;

TEST(WebEmergency, TheGuardRemovesAnUnreleasedTemporaryFileOnce) {
  struct Case {
    const char* name;
    std::string created;
    bool release;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"left when a write failed", ".appgen-1", false, {".appgen-1"}},
      {"renamed into place", ".appgen-2", true, {}},
      {"never created", "", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> removed;
    {
      TemporaryFileGuard guard([&] { return c.created; },
                               [&](const std::string& path) { removed.push_back(path); });
      EXPECT_EQ(guard.created(), !c.created.empty()) << c.name;
      if (c.release) guard.release();
    }
    EXPECT_EQ(removed, c.removed) << c.name;
  }
}

TEST(WebEmergency, AnEscapingExceptionEndsTheRunWithStatusOne) {
  EXPECT_EQ(runGuarded([] { return 130; }), 130);
  EXPECT_EQ(runGuarded([]() -> int { throw std::runtime_error("lost"); }), 1);
  EXPECT_EQ(runGuarded([]() -> int { throw 7; }), 1);
}

}  // namespace
