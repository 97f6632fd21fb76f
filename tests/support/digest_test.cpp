/*
 * Checks SHA-256 hashing to hex, the conversion of raw bytes to hex digits, and the test for a
 * well-formed digest string, all against fixed expected values. The tests share no state, and the
 * table loops print the input's size or text so that a failing row can be found.
 */
#include "support/digest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(support_digest, SHA256OfTheStandardVectors) {
  struct Case {
    std::string data;
    std::string_view hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // A million bytes: many blocks in one call.
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Bytes of every value, NUL included, are hashed as given.
      {std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8"},
  };
  for (const Case& c : cases) EXPECT_EQ(support::sha256Hex(c.data), c.hex) << c.data.size();
}

TEST(support_digest, HexLowerWritesTwoDigitsPerByte) {
  EXPECT_EQ(support::hexLower(""), "");
  // The explicit length keeps the leading NUL, which would otherwise end the string at once. The
  // first two bytes need a padding zero, and the last two are negative where char is signed.
  EXPECT_EQ(support::hexLower(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(support_digest, SHA256HexIsExactlySixtyFourLowerCaseDigits) {
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    std::string text;
    bool valid;
  };
  // In ASCII '/' comes just before '0' and ':' just after '9', so these rows catch a digit range
  // that is off by one. The row with a NUL still has 64 characters (32 + 1 + 31), so length alone
  // cannot refuse it.
  const Case cases[] = {
      {digest, true},
      {std::string(64, '0'), true},
      {std::string(64, 'f'), true},
      {"", false},
      {digest.substr(0, 63), false},
      {digest + "0", false},
      {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", false},
      {digest.substr(0, 63) + "g", false},
      {digest.substr(0, 63) + "/", false},
      {digest.substr(0, 63) + ":", false},
      {" " + digest.substr(1), false},
      {digest.substr(0, 32) + std::string(1, '\0') + digest.substr(33), false},
  };
  for (const Case& c : cases) EXPECT_EQ(support::isSHA256Hex(c.text), c.valid) << c.text;
}

}  // namespace
