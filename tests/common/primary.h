// The agreement of a verdict with Parse on a refused page: exactly one
// problem is primary, and it is Parse's refusal, message and place.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "paper/check.h"
#include "paper/paper.h"

namespace testutil {

inline void expectPrimaryIsParses(const std::string& page, const paper::Verdict& verdict, const std::string& name) {
  auto parsed = paper::Parse(page);
  ASSERT_FALSE(parsed.ok()) << name;
  const auto isPrimary = [](const paper::Problem& p) { return p.primary; };
  auto primary = std::find_if(verdict.errors.begin(), verdict.errors.end(), isPrimary);
  ASSERT_NE(primary, verdict.errors.end()) << name;
  EXPECT_EQ(std::count_if(verdict.errors.begin(), verdict.errors.end(), isPrimary), 1) << name;
  EXPECT_EQ(primary->message, parsed.error()) << name;
  auto location = paper::locate(page, parsed.place());
  ASSERT_EQ(primary->placed, location.has_value()) << name;
  if (location) {
    EXPECT_EQ(primary->location.line, location->line) << name;
    EXPECT_EQ(primary->location.column, location->column) << name;
  }
}

}  // namespace testutil
