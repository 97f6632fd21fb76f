#include "support/service.h"

#include <gtest/gtest.h>

namespace {

TEST(support_service, NameDigestIsTheHashFieldOfEitherKindOfName) {
  using support::nameDigest;
  EXPECT_EQ(nameDigest("250101-001-0a1b2c.html", false), "0a1b2c");
  EXPECT_EQ(nameDigest("250101-0012-0a1b2c.html", false), "0a1b2c");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6.png", true), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6", true), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6.tar-x.gz", true), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e", true), "d4e");
  EXPECT_EQ(nameDigest("250101-001", false), "");
}

}  // namespace
