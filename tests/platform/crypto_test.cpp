// PBKDF2-HMAC-SHA256 against published vectors, the constant-time compare and
// the random source.
#include <gtest/gtest.h>

#include <string>

#include "platform/crypto.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Crypto, Pbkdf2Sha256MatchesTheKnownVectors) {
  EXPECT_EQ(Hex(platform::Pbkdf2Sha256("password", "salt", 1, 32)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(Hex(platform::Pbkdf2Sha256("password", "salt", 2, 32)),
            "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
  EXPECT_EQ(Hex(platform::Pbkdf2Sha256("password", "salt", 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  // Zero iterations gives an empty string, not a key.
  EXPECT_EQ(platform::Pbkdf2Sha256("password", "salt", 0, 32), "");
}

TEST(Crypto, EqualityAndRandomBytes) {
  EXPECT_TRUE(platform::ConstantTimeEqual("abc", "abc"));
  EXPECT_TRUE(platform::ConstantTimeEqual("", ""));
  EXPECT_FALSE(platform::ConstantTimeEqual("abc", "abd"));
  // Strings of different length compare unequal even when one is a prefix of the other.
  EXPECT_FALSE(platform::ConstantTimeEqual("abc", "ab"));
  const std::string a = platform::RandomBytes(16), b = platform::RandomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  // Two separate 16-byte draws must differ; identical output would fail here.
  EXPECT_NE(a, b);
}

}  // namespace
