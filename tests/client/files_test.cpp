// The multipart upload body and its local checks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/multipart.h"

namespace client {
namespace {

// The extension runs from the first dot after the first character to the end. So data.tar.gz gives
// .tar.gz, .profile gives nothing because its only dot comes first, and ..x gives .x from its
// second dot.
TEST(client_files, MultipartExtensionsFromBaseNames) {
  struct Case {
    std::string_view base, extension;
  };
  for (const Case& c : {Case{"figure.png", ".png"}, Case{"data.tar.gz", ".tar.gz"},
                        Case{".profile", ""}, Case{"..x", ".x"}, Case{"notes.", "."},
                        Case{"plain", ""}, Case{"", ""}, Case{".", ""}, Case{"a\"b.c\"d", ".c\"d"}}) {
    EXPECT_EQ(multipart::extension(c.base), c.extension) << c.base;
  }
}

TEST(client_files, MultipartBaseNames) {
  EXPECT_EQ(multipart::basename("dir/sub/file.png"), "file.png");
  EXPECT_EQ(multipart::basename("file.png"), "file.png");
  // A path ending in a slash has an empty base name, which validBasename accepts below.
  EXPECT_EQ(multipart::basename("dir/"), "");
  for (std::string_view ok : {"a b.png", "\xc3\xa9t\xc3\xa9.txt", "x\"y", "~", ""}) {
    EXPECT_TRUE(multipart::validBasename(ok)) << ok;
  }
  // Refused are backslashes, control characters including DEL, and invalid UTF-8: a stray byte, a
  // cut-off sequence and an encoded surrogate.
  for (std::string_view bad : {"a\\b", "a\tb", "a\nb", "a\rb", "a\x7f", "a\x01",
                               "\xff", "\xc3", "\xed\xa0\x80"}) {
    EXPECT_FALSE(multipart::validBasename(bad)) << bad;
  }
}

TEST(client_files, MultipartFraming) {
  multipart::Body body;
  // A fixed boundary makes the output predictable, so it can be compared whole.
  body.boundary = "BOUNDARY";
  // The content keeps its own line break and the delimiter adds another, so two stand before the
  // next boundary.
  body.addPart("files", "abc.png", std::string("one\r\n", 5));
  // The explicit length keeps the leading zero byte, at which a plain C string would end. Quotes
  // and backslashes in both names must come out escaped with a backslash.
  body.addPart("fi\"les", "d\\e\"f", std::string("\0two", 4));
  body.close();
  const std::string expected = std::string(
      "--BOUNDARY\r\n"
      "Content-Disposition: form-data; name=\"files\"; filename=\"abc.png\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n"
      "one\r\n"
      "\r\n--BOUNDARY\r\n"
      "Content-Disposition: form-data; name=\"fi\\\"les\"; filename=\"d\\\\e\\\"f\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n") + std::string("\0two", 4) + "\r\n--BOUNDARY--\r\n";
  // size has to match the bytes the segments yield, framing included.
  EXPECT_EQ(body.size, expected.size());
  std::string fromSegments;
  for (std::string_view s : body.segments()) fromSegments += s;
  EXPECT_EQ(fromSegments, expected);
}

TEST(client_files, FilesCountChecksComeFirst) {
  Client c = New("http://127.0.0.1:9", std::string(40, 't'), 1000000000);
  // Since this path cannot be opened, a count error shows that the count was checked before any
  // file.
  const std::string missing = "/nonexistent/file";
  struct Case {
    std::string field;
    std::size_t count;
  };
  // "files" takes 1 to 256 paths, "paper" refuses both none and two, and another field name is
  // refused even with one.
  for (const Case& k : {Case{"files", 0}, Case{"files", 257}, Case{"paper", 2},
                        Case{"paper", 0}, Case{"other", 1}}) {
    auto r = c.Files("/api/x", {}, k.field, std::vector<std::string>(k.count, missing));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid upload file count") << k.field << " " << k.count;
  }
  // 256 paths pass the count check and fail on the first file.
  auto r = c.Files("/api/x", {}, "files", std::vector<std::string>(256, missing));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot open input file; verify path, permissions, and symlinks");
}

}  // namespace
}  // namespace client
