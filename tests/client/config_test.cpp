/*
 * Checks how a credential file becomes a server origin, a token and a timeout, and which message a
 * bad input gives. One table drives normalizeURL directly with single values; the other tests
 * write real files into a temporary directory and load them with LoadConfig, which reports the
 * same origin messages. Results and errors are compared as exact strings. Some inputs carry more
 * than one fault, so the tables also fix the order of checks: file before JSON text, JSON text
 * before the timeout, and server_url before base_url and the token.
 */
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/client.h"

using client::LoadConfig;
using client::normalizeURL;
using support::Map;
using support::Number;
using support::Value;

namespace {

// Exactly the shortest length a token may have; the table of faults below refuses 31 characters,
// and accepts 256 but not 257.
const std::string token32(32, 'a');
// These messages are compared whole, so rewording one in the client needs the same change here.
const std::string openMessage = "cannot open input file; verify path, permissions, and symlinks";
const std::string notRegular = "input must be a regular file, not a symlink";
const std::string privateMessage =
    "credential file must belong to this user and have private permissions (chmod 600)";
const std::string notObject = "credential configuration must be a UTF-8 JSON object";
// Given for a value that is no string, is empty, or holds a space, control character or backslash.
// Text that passes this but has the wrong parts, such as a path or another scheme, gets the next
// message.
const std::string origin = "server_url must be an HTTP or HTTPS origin";
const std::string originParts =
    "server_url must be an HTTP or HTTPS origin without user information, path, query, or fragment";
const std::string badPort = "invalid server port";
const std::string sameOrigin = "server_url and base_url must identify the same origin";
const std::string badToken = "configuration needs a URL-safe token of 32 to 256 characters";
const std::string badTimeout = "timeout must be a number greater than 0 and at most 120 seconds";
// Separate from the range error: a positive timeout under one nanosecond is within the range but
// comes to zero whole nanoseconds.
const std::string smallTimeout = "timeout is too small";

// Gives each test its own directory, removed afterwards with its contents. TEST_F takes the suite
// name from the fixture name it is given, so the alias below is what sets the reported name of
// these tests.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/vesk-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns the full path of the file written. An existing file of that name is truncated, which
  // lets the loops below reuse one name at the default mode 0600.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0600) {
    std::string path = dir_ + "/" + name;
    {
      // The inner block closes the stream, so the content is flushed before the mode changes and
      // before the caller loads the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
    }
    // Set explicitly because the mode of a newly created file depends on the umask, and LoadConfig
    // refuses files that others can read.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  std::string dir_;
};

using client_config_LoadConfig = TempDir;

}  // namespace

TEST(client_config_normalizeURL, NormalisesOrigins) {
  struct Case {
    Value in;
    std::string out;  // the origin, or the message
  } cases[] = {
      {Value("https://example.org/"), "https://example.org"},
      {Value("https://example.org"), "https://example.org"},
      {Value("http://127.0.0.1:8080"), "http://127.0.0.1:8080"},
      {Value("HTTPS://Example.ORG:0443/"), "HTTPS://Example.ORG:0443"},
      {Value("https://h:443"), "https://h:443"},
      {Value("https://h:65535"), "https://h:65535"},
      {Value("https://h:00000000000000000001"), "https://h:00000000000000000001"},
      {Value("http://[::1]:8080"), "http://[::1]:8080"},
      {Value("http://[2001:db8::1]/"), "http://[2001:db8::1]"},
      {Value("https://b\xC3\xBC" "cher.example"), "https://b\xC3\xBC" "cher.example"},
      {Value(nullptr), origin},
      {Value(), origin},
      {Value(true), origin},
      {Value(Number{"1"}), origin},
      {Value(Map{}), origin},
      {Value(""), origin},
      {Value(" https://h"), origin},
      {Value("https://h "), origin},
      {Value("https://h\t"), origin},
      {Value("https:\\\\h"), origin},
      {Value("https://h/\x7f"), origin},
      {Value("https://h/api"), originParts},
      {Value("https://h//"), originParts},
      {Value("https://user@h"), originParts},
      {Value("https://u:p@h/"), originParts},
      {Value("https://h?"), originParts},
      {Value("https://h/?a=1"), originParts},
      {Value("https://h#"), originParts},
      {Value("https://h/#x"), originParts},
      {Value("ftp://h"), originParts},
      {Value("https://"), originParts},
      {Value("https:///"), originParts},
      {Value("https://:443"), originParts},
      {Value("h"), originParts},
      {Value("//h"), originParts},
      {Value("https:h"), originParts},
      {Value("https://h:80x"), originParts},
      {Value("https://h:-1"), originParts},
      {Value("https://h%zz"), originParts},
      {Value("https://h:0/api"), originParts},
      {Value("https://h:0"), badPort},
      {Value("https://h:00"), badPort},
      {Value("https://h:65536"), badPort},
      {Value("https://h:999999999999999999999999999999"), badPort},
      {Value("https://h:"), badPort},
      {Value("https://h:/"), badPort},
      {Value("http://[::1]:"), badPort},
  };
  for (const auto& c : cases) {
    auto r = normalizeURL(c.in);
    // Success and failure share one column: the expected origins start with their scheme and no
    // message does, so the two cannot be confused.
    EXPECT_EQ(r.ok() ? *r : r.error(), c.out) << support::Value(c.in).as<std::string>();
  }
}

TEST_F(client_config_LoadConfig, LoadsValidFiles) {
  auto config = LoadConfig(write("remote.json", R"({"server_url": "https://example.org/", "token": ")" + token32 + R"("})"));
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->server, "https://example.org");
  EXPECT_EQ(config->token, token32);
  // With no timeout in the file the default is 30 seconds; the field counts nanoseconds.
  EXPECT_EQ(config->timeout, 30'000'000'000);

  // Fractions of a nanosecond are cut off, not rounded: 0.0000000019 seconds is 1.9 nanoseconds
  // and gives 1. The upper bound of 120 seconds is itself allowed.
  struct Case {
    std::string extra;
    std::int64_t timeout;
  } timeouts[] = {{R"("timeout": 120)", 120'000'000'000},
                  {R"("timeout": 0.5)", 500'000'000},
                  {R"("timeout": 1e-9)", 1},
                  {R"("timeout": 1.5e1)", 15'000'000'000},
                  {R"("timeout": 0.0000000019)", 1}};
  for (const auto& c : timeouts) {
    auto r = LoadConfig(write("t.json", R"({"server_url": "http://h:1", "token": ")" + token32 + R"(", )" + c.extra + "}"));
    ASSERT_TRUE(r.ok()) << c.extra << ": " << r.error();
    EXPECT_EQ(r->timeout, c.timeout) << c.extra;
  }
}

// Each row is one whole file. base_url stands in for server_url only when that key is absent: a
// null server_url fails even beside a good base_url. When both are present they must normalise to
// the same text, so hosts that differ only in case, h against H, are refused. Of a repeated key
// the last value counts, and unknown keys are ignored.
TEST_F(client_config_LoadConfig, ReportsEachFaultInOrder) {
  // A valid token member, so that rows about other fields fail for their own reason.
  const std::string t = "\"token\": \"" + token32 + "\"";
  struct Case {
    std::string content;
    std::string result;  // message, or "ok origin"
  } cases[] = {
      {"{\"server_url\": \"https://h/\", " + t + "} \n\t\r\n", "ok https://h"},
      {"{\"base_url\": \"https://h/\", " + t + "}", "ok https://h"},
      {"{\"server_url\": \"https://h/\", \"base_url\": \"https://h\", " + t + "}", "ok https://h"},
      {"{\"server_url\": \"https://h\", \"other\": [1, {\"x\": null}], \"Token\": 1, " + t + "}", "ok https://h"},
      {"{\"server_url\": 5, \"server_url\": \"https://last\", " + t + "}", "ok https://last"},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(256, '-') + "\"}", "ok https://h"},
      {"{\"server_url\": \"https://h\", \"token\": \"AZaz09_-AZaz09_-AZaz09_-AZaz09_-\"}", "ok https://h"},
      // The JSON text.
      {"", notObject},
      {"null", notObject},
      {"[]", notObject},
      {"\"x\"", notObject},
      {"{} {}", notObject},
      {"{}x", notObject},
      {"\xEF\xBB\xBF{}", notObject},
      {"{\"server_url\": \"https://h\xFF\", " + t + "}", notObject},
      {"{\"server_url\": \"https://h\" " + t + "}", notObject},
      // The origin.
      {"{" + t + "}", origin},
      {"{\"server_url\": null, \"base_url\": \"https://h\", " + t + "}", origin},
      {"{\"Server_url\": \"https://h\", " + t + "}", origin},
      {"{\"server_url\": \"https://h/api\", " + t + "}", originParts},
      {"{\"base_url\": \"https://h:0\", " + t + "}", badPort},
      {"{\"server_url\": \"https://h\", \"base_url\": \"https://other\", " + t + "}", sameOrigin},
      {"{\"server_url\": \"https://h\", \"base_url\": \"https://H\", " + t + "}", sameOrigin},
      {"{\"server_url\": \"https://h\", \"base_url\": \"https://h/api\", " + t + "}", sameOrigin},
      {"{\"server_url\": \"https://h\", \"base_url\": null, " + t + "}", sameOrigin},
      {"{\"server_url\": \"https://h/api\", \"base_url\": 1}", originParts},
      // The token.
      {"{\"server_url\": \"https://h\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": null}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": 12345678901234567890123456789012}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(31, 'a') + "\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(257, 'a') + "\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(31, 'a') + "+\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(31, 'a') + "/\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(31, 'a') + "=\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(32, 'a') + "\\n\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + std::string(31, 'a') + "\xC3\xA9\"}", badToken},
      {"{\"server_url\": \"https://h\", \"token\": \"" + token32 + "\", \"timeout\": \"x\"", notObject},
      // The timeout.
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": 120.0000001}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": 0}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": -0}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": -1}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": \"30\"}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": null}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": true}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": [30]}", badTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": 1e-10}", smallTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": 1e-300}", smallTimeout},
      {"{\"server_url\": \"https://h\", " + t + ", \"timeout\": 1e-400}", badTimeout},  // reads as 0
  };
  // In the timeout rows, 1e-10 seconds is a tenth of a nanosecond and counts as too small, while
  // 1e-400 lies below the range of a double and fails the range check just as a written 0 does.
  for (const auto& c : cases) {
    auto r = LoadConfig(write("remote.json", c.content));
    // The "ok " prefix keeps an accepted origin apart from an error message.
    EXPECT_EQ(r.ok() ? "ok " + r->server : r.error(), c.result) << c.content;
  }
}

// The first two files have valid content, so only the mode decides: 0644 is refused because others
// can read it, while 0400 passes, since the owner needs no write permission.
TEST_F(client_config_LoadConfig, FileErrorsComeFirst) {
  const std::string valid = R"({"server_url": "https://h", "token": ")" + token32 + R"("})";
  EXPECT_EQ(LoadConfig(write("open.json", valid, 0644)).error(), privateMessage);
  EXPECT_TRUE(LoadConfig(write("ro.json", valid, 0400)).ok());
  EXPECT_EQ(LoadConfig(dir_ + "/missing.json").error(), openMessage);
  // A directory exists and can be opened, so it gets a different message from a missing path.
  EXPECT_EQ(LoadConfig(dir_).error(), notRegular);
  // File checks come before the content is looked at.
  EXPECT_EQ(LoadConfig(write("bad.json", "not json", 0640)).error(), privateMessage);
}
