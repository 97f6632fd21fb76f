/*
 * Checks that decimal text becomes a signed 64-bit integer only when the whole string is an
 * optional sign followed by ASCII digits and the value fits.
 */
#include "support/integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

TEST(support_integer, ParsesSignedDecimalWithinTheRange) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> value;
  };
  // Both ends of the range are tried along with the values one beyond them. Leading zeros do not
  // count towards overflow, so the padded maximum is still accepted.
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"+0009223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1x", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::parseInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
