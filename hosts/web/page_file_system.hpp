// The application file writer's file system in a web page: files live in
// the page's memory while they are written, and a file that is complete
// (renamed to its own name) is handed on, name and bytes, to be offered as
// a download. Nothing stays behind afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "forms/file_system.hpp"

namespace hosts::web {

class PageFileSystem final : public forms::FileSystem {
 public:
  // `offer` gets each completed file: its name (UTF-8) and its bytes.
  using Offer = std::function<void(const std::string& name, std::string_view bytes)>;
  explicit PageFileSystem(Offer offer);

  forms::FileError inspect(const std::string& name, forms::Entry& entry) override;
  // The page's memory takes a temporary file every time, so nothing is
  // written in place; asked to, the page refuses.
  bool temporaryPossible(const std::string& name) override;
  forms::FileError openInPlace(const std::string& name, const forms::Entry& inspected,
                               forms::FileHandle& file) override;
  // Never asked for, since nothing is written in place: they refuse nothing.
  forms::FileError sizeAllowed(std::uint64_t size) override;
  forms::FileError reserve(forms::FileHandle file, std::uint64_t size) override;
  forms::FileError truncate(forms::FileHandle file, std::uint64_t size) override;
  void holdEndings(bool held) override;
  forms::FileError openDirectory(forms::FileHandle& directory) override;
  forms::FileError createNew(const std::string& name, const forms::Entry& replacing,
                             forms::FileHandle& file) override;
  forms::FileError setPermissions(forms::FileHandle file, std::uint32_t permissions) override;
  // A download has no owner to keep.
  forms::FileError keepOwner(forms::FileHandle file, const std::string& name) override;
  forms::FileError write(forms::FileHandle file, std::string_view bytes,
                         std::size_t& written) override;
  forms::FileError flush(forms::FileHandle file) override;
  forms::FileError close(forms::FileHandle handle) override;
  forms::FileError replace(const std::string& from, const std::string& to) override;
  forms::FileError remove(const std::string& name) override;
  forms::FileError flushDirectory(forms::FileHandle directory) override;
  // A page has no signals: a temporary file of its memory is removed by the
  // writer's own guard alone.
  std::string guardTemporary(const std::function<std::string()>& create) override {
    return create();
  }
  void releaseTemporary() override {}

  // The files in progress, by name.
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  Offer offer_;
  std::map<std::string, std::string> files_;
  // What each open handle stands for: a file's name, or the directory.
  std::map<std::uintptr_t, std::string> open_;
  std::uintptr_t nextHandle_ = 1;
};

}  // namespace hosts::web
