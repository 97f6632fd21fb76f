/*
 * Checks how the names of published files are taken apart and validated. nameDigest finds the hash
 * by its position among the dash-separated fields, which depends on the kind passed in, while
 * isAttachmentFilename tests each field and the extension of the whole text. The tests share no
 * state.
 */
#include "support/service.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(support_service, NameDigestIsTheHashFieldOfEitherKindOfName) {
  using support::nameDigest;
  using support::PublishedFile;
  EXPECT_EQ(nameDigest("250101-001-0a1b2c.html", PublishedFile::Paper), "0a1b2c");
  EXPECT_EQ(nameDigest("250101-0012-0a1b2c.html", PublishedFile::Paper), "0a1b2c");
  // An attachment has one more field before the hash, so the kind decides which field is returned.
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6.png", PublishedFile::Attachment), "d4e5f6");
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6", PublishedFile::Attachment), "d4e5f6");
  // The hash ends at the first dot, so a dash inside the extension does not shift the fields.
  EXPECT_EQ(nameDigest("250101-001-02-d4e5f6.tar-x.gz", PublishedFile::Attachment), "d4e5f6");
  // The length is not checked: a three-character hash comes back as it is.
  EXPECT_EQ(nameDigest("250101-001-02-d4e", PublishedFile::Attachment), "d4e");
  EXPECT_EQ(nameDigest("250101-001", PublishedFile::Paper), "");
}

TEST(support_service, AttachmentFilenames) {
  struct Case {
    // A std::string can carry the NUL of the last case: 20 bytes of fields, then '.', 'p', NUL and
    // 'g' make 24.
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"250101-001-02-d4e5f6.png", true},
      {"250101-001-02-d4e5f6", true},
      {"250101-0012-123-d4e5f6.tar.gz", true},
      {"250101-001-02-d4e5f6.\xc3\xa9t\xc3\xa9", true},
      {"", false},
      // Each field at its bounds.
      {"25010-001-02-d4e5f6.png", false},
      {"2501011-001-02-d4e5f6.png", false},
      {"250101-01-02-d4e5f6.png", false},
      {"250101-001-2-d4e5f6.png", false},
      {"250101-001-02-d4e5f.png", false},
      {"250101-001-02-d4e5f6a.png", false},
      {"25a101-001-02-d4e5f6.png", false},
      {"250101-001-02-D4E5F6.png", false},
      // A paper's name has no third field.
      {"250101-001-d4e5f6.html", false},
      // The whole text, not a part of it.
      {"/vesk/250101-001-02-d4e5f6.png", false},
      {"x250101-001-02-d4e5f6.png", false},
      // The extension: at least one byte, none of them a separator or a control.
      {"250101-001-02-d4e5f6.", false},
      {"250101-001-02-d4e5f6png", false},
      {"250101-001-02-d4e5f6.p/g", false},
      {"250101-001-02-d4e5f6.p\\g", false},
      {"250101-001-02-d4e5f6.p\ng", false},
      {"250101-001-02-d4e5f6.p\x1fg", false},
      {"250101-001-02-d4e5f6.p\x7fg", false},
      {std::string("250101-001-02-d4e5f6.p\0g", 24), false},
  };
  for (const Case& c : cases) EXPECT_EQ(support::isAttachmentFilename(c.name), c.valid) << c.name;
}

}  // namespace
