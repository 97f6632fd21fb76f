#include "support/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

using support::Error;
using support::fail;
using support::Result;
using support::Status;

namespace {

Status refuse(bool failed) {
  if (failed) return fail("no such paper");
  return {};
}

// A failed Status passes on as a failed Result with its message.
Result<int> answer(bool failed) {
  if (Status s = refuse(failed); !s) return std::move(s).takeError();
  return 42;
}

// A Status, successful or not, never stands for a Result by itself: a
// successful one would turn into a failure with an empty message.
static_assert(!std::is_constructible_v<Result<int>, Status>);
static_assert(!std::is_convertible_v<Status, Result<std::string>>);

}  // namespace

TEST(support_result, FailedStatusBecomesFailedResultWithItsMessage) {
  const Result<int> failed = answer(true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no such paper");

  const Result<int> passed = answer(false);
  ASSERT_TRUE(passed.ok());
  EXPECT_EQ(*passed, 42);
}

TEST(support_result, TakeErrorCopiesFromLvalueAndMovesFromRvalue) {
  const std::string message(100, 'x');  // longer than any small-string buffer
  Result<int> failed = fail(message);

  const Error copied = failed.takeError();
  EXPECT_EQ(copied.message, message);
  EXPECT_EQ(failed.error(), message);  // still there

  const Error moved = std::move(failed).takeError();
  EXPECT_EQ(moved.message, message);

  Status status = fail(message);
  EXPECT_EQ(status.takeError().message, message);
  EXPECT_EQ(std::move(status).takeError().message, message);
}

TEST(support_result, MoveOnlyValueAndStatusOfResult) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(made.status().ok());
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 7);

  const Result<std::string> failed = fail("bad");
  const Status status = failed.status();
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "bad");
}
