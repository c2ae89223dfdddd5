// The text version of the page: plain mode's lines as text in the page,
// each answer from its labelled input line.
#pragma once

#include <string_view>

#include "plain/plain_mode.hpp"

namespace hosts::web {

class TextPage final : public plain::LineIo {
 public:
  plain::InputLine readLine() override;
  bool write(std::string_view bytes) override;
  void writeError(std::string_view bytes) override;
};

}  // namespace hosts::web
