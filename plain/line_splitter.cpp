#include "plain/line_splitter.hpp"

#include <utility>

namespace plain {

void LineSplitter::append(std::string_view bytes) {
  pending_.append(bytes);
}

std::optional<InputLine> LineSplitter::take() {
  const std::size_t end = pending_.find('\n', scanned_);
  if (end != std::string::npos) {
    std::string bytes = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    scanned_ = 0;
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    const bool cut = cut_ || bytes.size() > kMaxLineBytes;
    if (bytes.size() > kMaxLineBytes) bytes.resize(kMaxLineBytes);
    cut_ = false;
    return InputLine{InputStatus::Line, std::move(bytes), cut};
  }
  scanned_ = pending_.size();
  if (pending_.size() > kMaxLineBytes) {
    pending_.resize(kMaxLineBytes);
    scanned_ = kMaxLineBytes;
    cut_ = true;
  }
  if (!ended_) return std::nullopt;
  if (pending_.empty() && !cut_) return InputLine{InputStatus::End, {}, false};
  InputLine last{InputStatus::Line, std::move(pending_), cut_};
  pending_.clear();
  scanned_ = 0;
  cut_ = false;
  return last;
}

}  // namespace plain
