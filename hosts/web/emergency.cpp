// The emergency ways out in a web page. A page has no signals and no
// terminal to give back: the program ends only by returning or by an
// exception, and a temporary file lives in the page's memory, where the
// writer's own guard removes it.
#include "console/emergency.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace console::emergency {

namespace {

constexpr int kExitUncaught = 1;
constexpr std::string_view kUncaughtMessage = "appgen: the program failed";
constexpr std::string_view kDetailSeparator = ": ";

// Goes to the browser's console.
void reportUncaught(std::string_view detail) {
  std::string line(kUncaughtMessage);
  if (!detail.empty()) {
    line += kDetailSeparator;
    line += detail;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void setRestoreSequence(std::string_view) {}

TemporaryFileGuard::TemporaryFileGuard(const Create& create, Remove remove)
    : remove_(std::move(remove)) {
  path_ = create();
  guarded_ = !path_.empty();
}

TemporaryFileGuard::~TemporaryFileGuard() {
  if (guarded_) remove_(path_);
}

void TemporaryFileGuard::release() {
  guarded_ = false;
  path_.clear();
}

void restoreTerminal() {}

int runGuarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    reportUncaught(e.what());
  } catch (...) {
    reportUncaught({});
  }
  return kExitUncaught;
}

}  // namespace console::emergency
