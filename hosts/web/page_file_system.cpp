#include "hosts/web/page_file_system.hpp"

#include <utility>

namespace hosts::web {

namespace {

using forms::FileError;
using forms::FileHandle;

// The directory's handle stands for no file; no file name is empty.
const std::string kDirectory;

std::uintptr_t valueOf(FileHandle handle) {
  return static_cast<std::uintptr_t>(handle);
}

}  // namespace

PageFileSystem::PageFileSystem(Offer offer) : offer_(std::move(offer)) {}

FileError PageFileSystem::inspect(const std::string& name, forms::Entry& entry) {
  entry = {};
  if (files_.count(name) != 0) entry = {forms::EntryKind::File, true, 0};
  return FileError::None;
}

bool PageFileSystem::temporaryPossible(const std::string&) {
  return true;
}

FileError PageFileSystem::openInPlace(const std::string&, const forms::Entry&, FileHandle&) {
  return FileError::AccessDenied;
}

FileError PageFileSystem::sizeAllowed(std::uint64_t) {
  return FileError::None;
}

FileError PageFileSystem::reserve(FileHandle, std::uint64_t) {
  return FileError::None;
}

FileError PageFileSystem::truncate(FileHandle, std::uint64_t) {
  return FileError::AccessDenied;
}

void PageFileSystem::holdEndings(bool) {}

FileError PageFileSystem::openDirectory(FileHandle& directory) {
  directory = FileHandle{nextHandle_};
  open_[nextHandle_++] = kDirectory;
  return FileError::None;
}

FileError PageFileSystem::createNew(const std::string& name, const forms::Entry&,
                                    FileHandle& file) {
  if (name.empty()) return FileError::BadName;
  if (!files_.emplace(name, std::string()).second) return FileError::Exists;
  file = FileHandle{nextHandle_};
  open_[nextHandle_++] = name;
  return FileError::None;
}

FileError PageFileSystem::setPermissions(FileHandle file, std::uint32_t) {
  return open_.count(valueOf(file)) != 0 ? FileError::None : FileError::Other;
}

FileError PageFileSystem::keepOwner(FileHandle file, const std::string&) {
  return open_.count(valueOf(file)) != 0 ? FileError::None : FileError::Other;
}

FileError PageFileSystem::write(FileHandle file, std::string_view bytes, std::size_t& written) {
  written = 0;
  const auto handle = open_.find(valueOf(file));
  if (handle == open_.end() || handle->second.empty()) return FileError::Other;
  const auto content = files_.find(handle->second);
  if (content == files_.end()) return FileError::NotFound;  // removed while open
  content->second.append(bytes);
  written = bytes.size();
  return FileError::None;
}

FileError PageFileSystem::flush(FileHandle file) {
  return open_.count(valueOf(file)) != 0 ? FileError::None : FileError::Other;
}

FileError PageFileSystem::close(FileHandle handle) {
  return open_.erase(valueOf(handle)) != 0 ? FileError::None : FileError::Other;
}

FileError PageFileSystem::replace(const std::string& from, const std::string& to) {
  const auto file = files_.find(from);
  if (file == files_.end()) return FileError::NotFound;
  const std::string bytes = std::move(file->second);
  files_.erase(file);
  files_.erase(to);
  offer_(to, bytes);
  return FileError::None;
}

FileError PageFileSystem::remove(const std::string& name) {
  return files_.erase(name) != 0 ? FileError::None : FileError::NotFound;
}

FileError PageFileSystem::flushDirectory(FileHandle directory) {
  return open_.count(valueOf(directory)) != 0 ? FileError::None : FileError::Other;
}

}  // namespace hosts::web
