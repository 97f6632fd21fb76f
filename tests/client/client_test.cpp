#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/internal.h"
#include "client/response.h"
#include "support/url.h"

namespace client {
namespace {

const std::string paper = "260101-001-0a1b2c.html";

TEST(PaperName, AcceptsBareAndPrefixedNames) {
  for (std::string text : {paper, "/vesk/" + paper, std::string("123456-1234567-abcdef.html")}) {
    auto name = PaperName(text);
    ASSERT_TRUE(name) << text;
    EXPECT_EQ(*name, text.substr(text.rfind('/') + 1)) << text;
  }
}

TEST(PaperName, RefusesEverythingElse) {
  const std::vector<std::string> refused = {
      "",
      "vesk/" + paper,
      "/vesk//vesk/" + paper,
      "/vesk/vesk/" + paper,
      "260101-01-0a1b2c.html",      // middle group of two digits
      "26010-001-0a1b2c.html",      // five leading digits
      "260101-001-0A1B2C.html",     // upper-case hash
      "260101-001-0a1b2.html",      // five hex digits
      "260101-001-0a1b2c3.html",    // seven hex digits
      "260101-001-0a1b2g.html",
      "260101-001-0a1b2c.htm",
      "260101-001-0a1b2c.HTML",
      paper + "\n",
      " " + paper,
      "/VESK/" + paper,
      "260101-001-0a1b2c",
      "2601010-001-0a1b2c.html",
      "260101-0x1-0a1b2c.html",
      "260101-001-01-0a1b2c.html",  // an attachment name
  };
  for (const auto& text : refused) {
    auto name = PaperName(text);
    ASSERT_FALSE(name) << text;
    EXPECT_EQ(name.error(), "specify a published paper filename or /vesk/filename");
  }
}

TEST(PublicationID, LengthAndCharacters) {
  for (std::string text : {std::string("s"), std::string(128, 'a'),
                           std::string("AZaz09_-")}) {
    auto id = PublicationID(text);
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(*id, text);
  }
  for (std::string text : {std::string(), std::string(129, 'a'), std::string("a.b"),
                           std::string("a/b"), std::string("a b"), std::string("a\n"),
                           std::string("é"), std::string("a%2e")}) {
    auto id = PublicationID(text);
    ASSERT_FALSE(id) << text;
    EXPECT_EQ(id.error(), "invalid publication session ID");
  }
}

TEST(Query, KeysSortedValuesInOrderFormEncoded) {
  EXPECT_EQ(support::url::formEncode({}), "");
  EXPECT_EQ(support::url::formEncode({{"b", {"2"}}, {"a", {"1"}}}), "a=1&b=2");
  EXPECT_EQ(support::url::formEncode({{"k", {"z", "y"}}}), "k=z&k=y");
  EXPECT_EQ(support::url::formEncode({{"q", {"a b&c=d+e/f?g#h%"}}}),
            "q=a+b%26c%3Dd%2Be%2Ff%3Fg%23h%25");
  EXPECT_EQ(support::url::formEncode({{"q", {"-_.~AZaz09"}}}), "q=-_.~AZaz09");
  EXPECT_EQ(support::url::formEncode({{"q", {"\xc3\xa9\n*'!()"}}}), "q=%C3%A9%0A%2A%27%21%28%29");
  // Keys compare by bytes: upper case before lower case, "_" between them.
  EXPECT_EQ(support::url::formEncode({{"b", {"1"}}, {"B", {"2"}}, {"_", {"3"}}}), "B=2&_=3&b=1");
  EXPECT_EQ(support::url::formEncode({{"type", {"paper"}}, {"subject", {"x y"}}}), "subject=x+y&type=paper");
}

TEST(MediaType, JSONTypes) {
  for (std::string_view accepted :
       {"application/json", "application/json; charset=utf-8", "Application/JSON",
        "application/vnd.example+json", "application/problem+json;charset=\"utf-8\"",
        " application/json ", "application/json;", "APPLICATION/LD+JSON; a=b; c=\"d;e\""}) {
    EXPECT_TRUE(isJSONMediaType(accepted)) << accepted;
  }
  for (std::string_view refused :
       {"", "text/json", "text/html", "application/json-seq", "application/jsonx",
        "application", "application/", "/json", "+json", "application/+json x",
        "application/json; charset", "application/json; =utf-8", "application/json x",
        "application/json; charset=\"utf-8", "application json", "application/json, text/html"}) {
    EXPECT_FALSE(isJSONMediaType(refused)) << refused;
  }
}

TEST(Multipart, ExtensionsFromBaseNames) {
  struct Case {
    std::string_view base, extension;
  };
  for (const Case& c : {Case{"figure.png", ".png"}, Case{"data.tar.gz", ".tar.gz"},
                        Case{".profile", ""}, Case{"..x", ".x"}, Case{"notes.", "."},
                        Case{"plain", ""}, Case{"", ""}, Case{".", ""}, Case{"a\"b.c\"d", ".c\"d"}}) {
    EXPECT_EQ(multipart::extension(c.base), c.extension) << c.base;
  }
}

TEST(Multipart, BaseNames) {
  EXPECT_EQ(multipart::basename("dir/sub/file.png"), "file.png");
  EXPECT_EQ(multipart::basename("file.png"), "file.png");
  EXPECT_EQ(multipart::basename("dir/"), "");
  for (std::string_view ok : {"a b.png", "\xc3\xa9t\xc3\xa9.txt", "x\"y", "~", ""}) {
    EXPECT_TRUE(multipart::validBasename(ok)) << ok;
  }
  for (std::string_view bad : {"a\\b", "a\tb", "a\nb", "a\rb", "a\x7f", "a\x01",
                               "\xff", "\xc3", "\xed\xa0\x80"}) {
    EXPECT_FALSE(multipart::validBasename(bad)) << bad;
  }
}

TEST(Multipart, Framing) {
  multipart::Body body;
  body.boundary = "BOUNDARY";
  body.addPart("files", "abc.png", std::string("one\r\n", 5));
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
  EXPECT_EQ(body.joined(), expected);
  EXPECT_EQ(body.size, expected.size());
  std::string fromSegments;
  for (std::string_view s : body.segments()) fromSegments += s;
  EXPECT_EQ(fromSegments, expected);
}

TEST(Request, LocalChecksComeBeforeAnyNetwork) {
  // Port 9 on loopback is not contacted: every case fails before sending.
  Client c = New("http://127.0.0.1:9", std::string(40, 't'), 1000000000);
  for (std::string path : {"/api", "/API/papers", "/api/a?b", "/api/a#b", "/api/../x",
                           "/api/a..b", "/api/a\\b", "api/x", "/raw", "/rawx/a", ""}) {
    auto r = c.request(path, {}, "GET", "", {}, client::Answer::JSON);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "invalid service path") << path;
  }
  std::string big(static_cast<std::size_t>(sizeLimit) + 1, 'x');
  auto r = c.request("/api/papers", {}, "POST", "application/json", big, client::Answer::JSON);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "encoded request exceeds the 32 MiB limit");
}

TEST(Request, UnparsableServerCannotBeConstructed) {
  Client c = New("http://exa mple", std::string(40, 't'), 1000000000);
  auto r = c.request("/api/papers", {}, "GET", "", {}, client::Answer::JSON);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot construct request");
}

TEST(Files, CountChecksComeFirst) {
  Client c = New("http://127.0.0.1:9", std::string(40, 't'), 1000000000);
  const std::string missing = "/nonexistent/file";
  struct Case {
    std::string field;
    std::size_t count;
  };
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
