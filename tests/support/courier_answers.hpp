// The answers behind the hand-written expected Courier file
// (fixtures/courier.expected): ten questions, two extra questions, five
// summary lines, in the order the form asks them.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kCourierFixture = "courier.expected";
inline constexpr int kCourierMenuNumber = 2;  // the second item of the menu

inline const std::vector<std::string> kCourierAnswers{
    "co Courier",
    "Carl Olsen",
    "22",
    "Bergen",
    "Hordaland",
    "Norway",
    "555-0202",
    "14400",
    "none",
    "yes",
    "every week",
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123"
    "456789",
    "fast",
    "reliable",
    "many boards",
    "",
    "ok"};

}  // namespace testing_support
