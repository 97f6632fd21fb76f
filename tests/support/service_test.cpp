#include "support/service.h"

#include <gtest/gtest.h>

namespace {

TEST(support_service, NameDigestIsTheHashFieldOfEitherKindOfName) {
  using support::nameDigest;
  using support::PublishedFile;
  EXPECT_EQ(nameDigest("250101-001-0a1b2c.html", PublishedFile::Paper), "0a1b2c");
  EXPECT_EQ(nameDigest("250101-0012-0a1b2c.html", PublishedFile::Paper), "0a1b2c");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6.png", PublishedFile::Attachment), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6", PublishedFile::Attachment), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6.tar-x.gz", PublishedFile::Attachment), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e", PublishedFile::Attachment), "d4e");
  EXPECT_EQ(nameDigest("250101-001", PublishedFile::Paper), "");
}

}  // namespace
