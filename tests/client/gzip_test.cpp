/*
 * Feeds GzipDecoder a fixed stream of two gzip members, whole, byte by byte or damaged, and plain
 * text as well, checking the outcome, the decoded text and when the decoder counts as complete.
 */
#include "client/gzip.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace client {
namespace {

// gzip of "hello " then gzip of "world": two members of 26 and 25 bytes.
const unsigned char twoMembers[] = {
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xcb, 0x48, 0xcd,
    0xc9, 0xc9, 0x57, 0x00, 0x00, 0xf6, 0xf9, 0x81, 0xed, 0x06, 0x00, 0x00, 0x00,
    0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x2b, 0xcf, 0x2f,
    0xca, 0x49, 0x01, 0x00, 0x43, 0x11, 0x77, 0x3a, 0x05, 0x00, 0x00, 0x00};
// The size is passed because the data holds zero bytes, at which a C string would end.
const std::string_view bytes(reinterpret_cast<const char*>(twoMembers), sizeof twoMembers);
constexpr std::size_t firstMember = 26;

// Decoder state has to survive between calls, as single bytes split the header, the compressed
// data and the trailer of both members.
TEST(client_gzip, MembersSplitAtEveryByteDecodeWhole) {
  GzipDecoder decoder;
  std::string out;
  EXPECT_TRUE(decoder.complete());  // nothing yet
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(decoder.feed(bytes.substr(i, 1), out, 100), GzipDecoder::Outcome::Ok) << i;
    // Complete only at the end of a member, its trailer read.
    EXPECT_EQ(decoder.complete(), i + 1 == firstMember || i + 1 == bytes.size()) << i;
  }
  EXPECT_EQ(out, "hello world");
}

TEST(client_gzip, BrokenDataAndTheLimit) {
  {
    std::string wrong(bytes.substr(0, firstMember));
    // A member ends in four CRC bytes and four length bytes, so the CRC starts at 26 - 8 = 18. The
    // compressed data stays intact, and only the checksum comparison can expose the change.
    wrong[firstMember - 8] = static_cast<char>(wrong[firstMember - 8] ^ 1);  // the CRC
    GzipDecoder decoder;
    std::string out;
    EXPECT_EQ(decoder.feed(wrong, out, 100), GzipDecoder::Outcome::Broken);
  }
  {
    GzipDecoder decoder;
    std::string out;
    // Text without the gzip magic bytes is refused, not passed through.
    EXPECT_EQ(decoder.feed("{\"a\": 1}", out, 100), GzipDecoder::Outcome::Broken);
  }
  {
    GzipDecoder decoder;
    std::string out;
    // The limit covers both members together: 6 and 5 bytes make 11, which just fits, while 10
    // below is too small.
    EXPECT_EQ(decoder.feed(bytes, out, 11), GzipDecoder::Outcome::Ok);
    EXPECT_EQ(out, "hello world");
  }
  {
    GzipDecoder decoder;
    std::string out;
    EXPECT_EQ(decoder.feed(bytes, out, 10), GzipDecoder::Outcome::TooLarge);
    EXPECT_LE(out.size(), 10u);
  }
}

}  // namespace
}  // namespace client
