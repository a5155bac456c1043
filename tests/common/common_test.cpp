// Format_String's bounded buffer.
#include <gtest/gtest.h>

#include <string>

#include "common/format_string.h"

namespace {

struct FormatCase {
  const char* name;
  std::size_t text_length;
  std::size_t expected_length;
};

const FormatCase kFormatCases[] = {
    {"empty", 0, 0},
    {"short", 12, 12},
    {"one below the limit", 2046, 2046},
    {"exactly the limit", 2047, 2047},
    {"one past the limit", 2048, 2047},
    {"far past the limit", 100000, 2047},
};

TEST(FormatString, TextsUpTo2047CharactersComeOutWholeLongerOnesAreCut) {
  for (const FormatCase& format_case : kFormatCases) {
    SCOPED_TRACE(format_case.name);
    std::string text(format_case.text_length, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string result = Format_String("%s", text.c_str());
    EXPECT_EQ(result.size(), format_case.expected_length);
    EXPECT_EQ(result, text.substr(0, format_case.expected_length));
  }
}

TEST(FormatString, WhatFollowsTheLimitIsDropped) {
  const std::string full(2047, 'x');
  EXPECT_EQ(Format_String("%s%s", full.c_str(), "tail"), full);
  const std::string nearly(2045, 'y');
  EXPECT_EQ(Format_String("%s%d", nearly.c_str(), 12345), nearly + "12");
}

}  // namespace
