// The emergency ways out in a web page. A page has no signals and no
// terminal to give back: the program ends only by returning or by an
// exception, and a temporary file lives in the page's memory, where the
// writer's own guard removes it.
#include "console/emergency.hpp"

#include <utility>

namespace console::emergency {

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

// The writer's own guard removes a temporary file of the page's memory.
void removeGuardedTemporary() {}

}  // namespace console::emergency
