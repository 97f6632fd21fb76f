// The checks Client::request makes before any network use.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "support/url.h"

namespace client {
namespace {

// Keys come out in sorted order whatever order they go in, while the values of one key keep the
// order given.
TEST(client_client, QueryKeysSortedValuesInOrderFormEncoded) {
  EXPECT_EQ(support::url::formEncode({}), "");
  EXPECT_EQ(support::url::formEncode({{"b", {"2"}}, {"a", {"1"}}}), "a=1&b=2");
  EXPECT_EQ(support::url::formEncode({{"k", {"z", "y"}}}), "k=z&k=y");
  // A space becomes a plus sign, so a literal plus has to be escaped as %2B to stay distinct from
  // it.
  EXPECT_EQ(support::url::formEncode({{"q", {"a b&c=d+e/f?g#h%"}}}),
            "q=a+b%26c%3Dd%2Be%2Ff%3Fg%23h%25");
  EXPECT_EQ(support::url::formEncode({{"q", {"-_.~AZaz09"}}}), "q=-_.~AZaz09");
  // Escaping works byte by byte: the two UTF-8 bytes of é become %C3%A9.
  EXPECT_EQ(support::url::formEncode({{"q", {"\xc3\xa9\n*'!()"}}}), "q=%C3%A9%0A%2A%27%21%28%29");
  // Keys compare by bytes: upper case before lower case, "_" between them.
  EXPECT_EQ(support::url::formEncode({{"b", {"1"}}, {"B", {"2"}}, {"_", {"3"}}}), "B=2&_=3&b=1");
  EXPECT_EQ(support::url::formEncode({{"type", {"paper"}}, {"subject", {"x y"}}}), "subject=x+y&type=paper");
}

TEST(client_client, RequestLocalChecksComeBeforeAnyNetwork) {
  // Port 9 on loopback is not contacted: every case fails before sending.
  Client c = New("http://127.0.0.1:9", std::string(40, 't'), 1000000000);
  // The refused paths include /api with nothing after it, another case of it, an embedded query or
  // fragment, double dots even inside a segment, a backslash, and the empty path.
  for (std::string path : {"/api", "/API/papers", "/api/a?b", "/api/a#b", "/api/../x",
                           "/api/a..b", "/api/a\\b", "api/x", "/raw", "/rawx/a", ""}) {
    auto r = c.request(path, {}, "GET", "", {}, client::Answer::JSON);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "invalid service path") << path;
  }
  // One byte over the limit is enough to be refused.
  std::string big(static_cast<std::size_t>(sizeLimit) + 1, 'x');
  auto r = c.request("/api/papers", {}, "POST", "application/json", big, client::Answer::JSON);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "encoded request exceeds the 32 MiB limit");
}

TEST(client_client, RequestUnparsableServerCannotBeConstructed) {
  // The space makes the host unparsable. New still returns a client, and the error surfaces only
  // at the request.
  Client c = New("http://exa mple", std::string(40, 't'), 1000000000);
  auto r = c.request("/api/papers", {}, "GET", "", {}, client::Answer::JSON);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot construct request");
}

}  // namespace
}  // namespace client
