/*
 * Checks how URL references are split into components, percent-decoded, escaped as path segments
 * and form-encoded. Accepted references go through url::split, are flattened by parts() and
 * compared as one string, so a mismatch shows all components together. Refused references sit in a
 * separate list that only requires an error. The tests share no state and need no order.
 */
#include "support/url.h"

#include <gtest/gtest.h>

#include <string>

namespace url = support::url;

namespace {

// A reference written back from its parts, to compare a split at a glance.
std::string parts(const url::Reference& r) {
  std::string out = "scheme=" + r.scheme;
  if (r.hasAuthority) {
    out += " auth";
    if (r.hasUserinfo) out += " user=" + r.userinfo;
    out += " host=" + r.host;
    if (r.hasPort) out += " port=" + r.port;
  }
  out += " path=" + r.path;
  if (r.hasQuery) out += " query=" + r.query;
  if (r.hasFragment) out += " frag=" + r.fragment;
  return out;
}

}  // namespace

// Splitting neither normalizes nor decodes: HTTP, port 0443 and sec%20one come back as written. A
// colon ends a scheme only when no slash, question mark or hash precedes it, so a/b:c stays a path
// and a?b:c puts b:c in the query.
TEST(support_url, SplitsReferences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://example.org", "scheme=https auth host=example.org path="},
      {"https://example.org/", "scheme=https auth host=example.org path=/"},
      {"HTTP://Example.org:0443/a/b?x=1&y#frag", "scheme=HTTP auth host=Example.org port=0443 path=/a/b query=x=1&y frag=frag"},
      {"http://u:p@h/", "scheme=http auth user=u:p host=h path=/"},
      {"http://@h", "scheme=http auth user= host=h path="},
      {"http://h:", "scheme=http auth host=h port= path="},
      {"http://", "scheme=http auth host= path="},
      {"http://[::1]:8080", "scheme=http auth host=[::1] port=8080 path="},
      {"http://[2001:db8::7]/", "scheme=http auth host=[2001:db8::7] path=/"},
      {"http://[::ffff:192.0.2.1]", "scheme=http auth host=[::ffff:192.0.2.1] path="},
      {"http://[1:2:3:4:5:6:7:8]", "scheme=http auth host=[1:2:3:4:5:6:7:8] path="},
      {"http://[v1.fe:x]", "scheme=http auth host=[v1.fe:x] path="},
      {"http://h?", "scheme=http auth host=h path= query="},
      {"http://h#", "scheme=http auth host=h path= frag="},
      {"//h/p", "scheme= auth host=h path=/p"},
      {"file.html", "scheme= path=file.html"},
      {"file.html?", "scheme= path=file.html query="},
      {"#sec%20one", "scheme= path= frag=sec%20one"},
      {"", "scheme= path="},
      {"./a:b", "scheme= path=./a:b"},
      {"a/b:c", "scheme= path=a/b:c"},
      {"mailto:someone@example.org", "scheme=mailto path=someone@example.org"},
      {"data:text/plain,hi", "scheme=data path=text/plain,hi"},
      {"x+y.z-1:rest", "scheme=x+y.z-1 path=rest"},
      {"a?b:c", "scheme= path=a query=b:c"},
      {"p?q?r/s#f?/", "scheme= path=p query=q?r/s frag=f?/"},
      {"p[1]", "scheme= path=p[1]"},
      // Printable non-ASCII text is accepted in every component but the scheme and port.
      {"https://b\xC3\xBC" "cher.example/\xC3\xA9t\xC3\xA9?q=\xE2\x82\xAC#\xE6\x97\xA5",
       "scheme=https auth host=b\xC3\xBC" "cher.example path=/\xC3\xA9t\xC3\xA9 query=q=\xE2\x82\xAC frag=\xE6\x97\xA5"},
      {"http://\xC3\xA9@h", "scheme=http auth user=\xC3\xA9 host=h path="},
      {"caf\xC3\xA9.html#r\xC3\xA9sum\xC3\xA9", "scheme= path=caf\xC3\xA9.html frag=r\xC3\xA9sum\xC3\xA9"},
  };
  for (const auto& c : cases) {
    auto r = url::split(c.in);
    // Must be the fatal form, since the next line dereferences r. A refused row therefore ends the
    // test before the later rows run.
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
    EXPECT_EQ(parts(*r), c.out) << c.in;
  }
}

TEST(support_url, RefusesMalformedReferences) {
  // The elements are std::string so that the entry built with length 3 keeps its embedded NUL;
  // read as a C string it would shrink to "a", a valid path.
  for (std::string text : std::initializer_list<std::string>{
           "a%2", "a%", "a%zz", "#%g0", "?%", "http://h%2/",         // broken escapes
           ":x", "1a:b", "a b:c", "-x:y", "a_b:c/d",                 // colon in the first segment
           "http://h:8x", "http://h:-1", "http://h: 80", "http://[::1]x", "http://[::1]:a",
           "http://h:1:2", "http://a b", "http://h<", "http://h{}",  // host and port
           "http://[::1", "http://[1::2::3]", "http://[12345::]", "http://[1:2:3:4:5:6:7]",
           "http://[1:2:3:4:5:6:7:8:9]", "http://[::1.2.3.256]", "http://[:1]", "http://[1:]",
           "http://[g::]", "http://[v.x]", "http://[fe80::1%25en0]", "http://[]",
           "http://u@v@h", "http://u[@h",
           "a b", "a\tb", std::string("a\0b", 3), "a\x7f", "a\nb", "a\"b", "a<b", "a>b", "a\\b",
           "a^b", "a`b", "a{b", "a|b", "a}b", "a#b#c",                // characters never allowed
           "a\xFF", "a\xC3", "\xED\xA0\x80",                          // not UTF-8
       }) {
    EXPECT_FALSE(url::split(text).ok()) << text;
  }
}

TEST(support_url, PercentDecodes) {
  EXPECT_EQ(*url::percentDecode("a%20b%2Fc%2fd%C3%A9"), "a b/c/d\xC3\xA9");
  // A plus stays a plus here, although formEncode writes a space that way, so this function alone
  // does not undo form encoding.
  EXPECT_EQ(*url::percentDecode("plain+text"), "plain+text");
  // The explicit length is needed because std::string("\0") would be empty.
  EXPECT_EQ(*url::percentDecode("%00"), std::string("\0", 1));
  for (const char* bad : {"%", "%4", "%4g", "a%xyz"}) EXPECT_FALSE(url::percentDecode(bad).ok()) << bad;
}

TEST(support_url, EscapesPathSegments) {
  EXPECT_EQ(url::escapePathSegment("260101-001-abcdef.html"), "260101-001-abcdef.html");
  // Slash, question mark and hash would otherwise end the segment, and a bare percent would read
  // as the start of an escape, hence %25.
  EXPECT_EQ(url::escapePathSegment("a b/c?d#e%f"), "a%20b%2Fc%3Fd%23e%25f");
  EXPECT_EQ(url::escapePathSegment("!$&'()*+,;=:@~"), "!$&'()*+,;=:@~");
  EXPECT_EQ(url::escapePathSegment("\xC3\xA9"), "%C3%A9");
}

TEST(support_url, FormEncodesQueries) {
  EXPECT_EQ(url::formEncode({}), "");
  // Keys come out in byte order, not in the order given, so uppercase B precedes subject. A key
  // with several values repeats once per value, in their order.
  EXPECT_EQ(url::formEncode({{"type", {"paper"}}, {"subject", {"a b&c=d/\xC3\xA9~_.-"}}, {"B", {"1", "2"}}}),
            "B=1&B=2&subject=a+b%26c%3Dd%2F%C3%A9~_.-&type=paper");
  // An empty value still yields its key and equals sign.
  EXPECT_EQ(url::formEncode({{"q", {""}}}), "q=");
}
