/*
 * Tests protect and unprotect through their shared interface, together with the secureRandom
 * source. The cases cover a round trip, random output, refusal of empty input and refusal of data
 * the functions did not produce.
 */
#include "platform/fs/data_protection.h"

#include <gtest/gtest.h>

#include "platform/secure_random.h"

namespace vx {
namespace {

TEST(DataProtection, RoundTripsAndDiffersOnEveryCall) {
  // Bytes beyond ASCII check that the secret is carried as raw bytes, not as text.
  const std::string secret = "tok-\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\0tail";
  auto a = protect(secret), b = protect(secret);
  ASSERT_TRUE(a.ok()) << a.error;
  ASSERT_TRUE(b.ok()) << b.error;
  // Two protections of the same secret must differ, so equal blobs never reveal equal secrets.
  EXPECT_NE(a.value, b.value);
  // The readable prefix must not appear in the blob.
  EXPECT_EQ(a.value.find("tok-"), std::string::npos);
  auto back = unprotect(a.value);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.value, secret);
}

TEST(DataProtection, EmptyInputFailsWithEmpty) {
  // Both directions report the exact error text "empty".
  EXPECT_EQ(protect("").error, "empty");
  EXPECT_EQ(unprotect("").error, "empty");
}

TEST(DataProtection, RejectsDataItDidNotMake) {
  // 64 random bytes and a short readable string, neither of which came from protect.
  std::string noise(64, '\0');
  secureRandom(noise.data(), noise.size());
  for (const std::string& blob : {noise, std::string("not a blob")}) {
    auto r = unprotect(blob);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.value, "session-token");
  }
}

TEST(SecureRandom, FillsBuffersWithFreshBytes) {
  // Zero-filled first, so a call that wrote nothing would leave both arrays equal and fail the
  // check below.
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_TRUE(secureRandom(a, sizeof a));
  ASSERT_TRUE(secureRandom(b, sizeof b));
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), 32),
            std::string(reinterpret_cast<char*>(b), 32));
  // A zero-length request still succeeds.
  EXPECT_TRUE(secureRandom(a, 0));
}

}  // namespace
}  // namespace vx
