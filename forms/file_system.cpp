#include "forms/file_system.hpp"

#include <utility>

namespace forms {

GuardedTemporary::GuardedTemporary(FileSystem& fs, const Create& create, Remove remove)
    : fs_(fs), name_(fs.guardTemporary(create)), remove_(std::move(remove)) {}

GuardedTemporary::~GuardedTemporary() {
  if (name_.empty()) return;
  remove_(name_);
  fs_.releaseTemporary();
}

void GuardedTemporary::release() {
  if (name_.empty()) return;
  fs_.releaseTemporary();
  name_.clear();
}

}  // namespace forms
