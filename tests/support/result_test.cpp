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

// A success has no error to take: what it gives is a failure with a message
// of its own, never one without a message.
TEST(support_result, ErrorTakenFromSuccessIsAnInternalError) {
  const Status passed;
  ASSERT_TRUE(passed.ok());
  EXPECT_EQ(passed.error(), "");
  EXPECT_FALSE(passed.place().known());

  const Result<int> copied = passed.takeError();
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error(), "internal error");
  EXPECT_FALSE(copied.place().known());

  const Result<int> moved = Status().takeError();
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "internal error");

  // A failure passes on its own message and place.
  const Status failed = support::failAt(support::Place{7, 2}, "x");
  EXPECT_EQ(failed.takeError().message, "x");
  EXPECT_EQ(failed.place().offset, 7u);
  EXPECT_EQ(failed.place().attribute, 2u);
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

TEST(Result, PlaceTravelsWithTheMessage) {
  const support::Place place{42, 3};
  Status status = support::failAt(place, "bad");
  EXPECT_EQ(status.place().offset, 42u);
  EXPECT_EQ(status.place().attribute, 3u);
  Result<int> passed = std::move(status).takeError();
  EXPECT_EQ(passed.error(), "bad");
  EXPECT_EQ(passed.place().offset, 42u);
  const Error taken = std::move(passed).takeError();
  EXPECT_EQ(taken.place.attribute, 3u);
  EXPECT_EQ(Status(taken).place().offset, 42u);
  EXPECT_EQ(Result<int>(taken).status().place().offset, 42u);

  // A plain failure, and success, have no place.
  EXPECT_FALSE(Status(fail("x")).place().known());
  EXPECT_FALSE(Status().place().known());
  EXPECT_EQ(Status(fail("x")).place().attribute, support::Place::none);
}
