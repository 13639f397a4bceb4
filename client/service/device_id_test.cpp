/*
 * Tests deviceIdFor against fresh temporary folders. The expected identifier is always recomputed
 * by hashing "verdanox-device:" plus the seed the rules should pick: the trimmed, lower-cased GUID
 * when it has at least 8 bytes, otherwise a dev.id seed of at least 16 bytes, otherwise a newly
 * written random seed. Further tests cover a folder that cannot be written, a hard-linked dev.id,
 * and eight threads making the first deviceID call together.
 */
#include "client/service/device_id.h"

#include <atomic>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "client/service/sha256.h"
#include "platform/fs/fs.h"
#include "platform/machine_id.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

// Mirrors deviceIdFor's hashing so tests can state which seed must have been used.
std::string idOf(const std::string& seed) { return toHex(sha256("verdanox-device:" + seed)); }

// The shape of a freshly drawn seed: 48 lowercase hexadecimal characters.
bool isSeed(const std::string& s) { return std::regex_match(s, std::regex("[0-9a-f]{48}")); }

TEST(DeviceId, MachineGuidIsTrimmedAndLowerCased) {
  test::TempDir dir;
  const std::string guid = "a1b2c3d4-0000-4e5f-9a8b-112233445566";
  EXPECT_EQ(deviceIdFor(" \tA1B2C3D4-0000-4E5F-9A8B-112233445566\r\n", dir.path()), idOf(guid));
  // Multi-byte UTF-8 space characters at both ends are trimmed as well as ASCII whitespace.
  EXPECT_EQ(deviceIdFor("\xc2\xa0" + guid + "\xe3\x80\x80", dir.path()), idOf(guid));
  // Exactly 8 bytes already counts as a usable GUID, and it is lower-cased.
  EXPECT_EQ(deviceIdFor("ABCDEFGH", dir.path()), idOf("abcdefgh")) << "8 bytes are enough";
  EXPECT_FALSE(fileExists(dir.file("dev.id"))) << "a usable GUID leaves the seed file alone";
}

TEST(DeviceId, ShortGuidFallsBackToANewSeedFile) {
  // All three are under 8 bytes once trimmed (0, 7 and 7), so each falls back to dev.id.
  for (std::string guid : {"", "1234567", "   1234567   "}) {
    test::TempDir dir;
    std::string id = deviceIdFor(guid, dir.path());
    std::string seed = test::slurp(dir.file("dev.id"));
    ASSERT_TRUE(isSeed(seed)) << seed;
    EXPECT_EQ(id, idOf(seed));
    // The next run reads the same seed back.
    EXPECT_EQ(deviceIdFor(guid, dir.path()), id);
  }
}

TEST(DeviceId, SeedFileRules) {
  struct Case {
    std::string content;
    std::string usedSeed;  // "" when the content must be replaced by a fresh seed
  };
  // Seeds of 16 or more bytes after trimming are used with their case kept; 15 bytes, before or
  // after trimming, and an empty file are replaced.
  for (const auto& c : std::vector<Case>{
           {"0123456789ABCDEF", "0123456789ABCDEF"},  // exactly 16, capitals kept
           {"0123456789abcdef0123\n", "0123456789abcdef0123"},
           {"  seed-with-spaces-around  \r\n", "seed-with-spaces-around"},
           {"0123456789abcde", ""},  // 15
           {" 0123456789abcde \n", ""},
           {"", ""},
       }) {
    test::TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("dev.id"), c.content));
    std::string id = deviceIdFor("", dir.path());
    if (!c.usedSeed.empty()) {
      EXPECT_EQ(id, idOf(c.usedSeed)) << c.content;
      // The file is compared byte for byte, so even the surrounding whitespace of a usable seed
      // must survive.
      EXPECT_EQ(test::slurp(dir.file("dev.id")), c.content) << "a usable seed is not rewritten";
    } else {
      std::string seed = test::slurp(dir.file("dev.id"));
      EXPECT_TRUE(isSeed(seed)) << c.content << " -> " << seed;
      EXPECT_EQ(id, idOf(seed));
    }
  }
}

TEST(DeviceId, UnwritableSeedStillGivesAnIdentifier) {
  test::TempDir dir;
  // The folder does not exist, so the seed can be neither read nor stored.
  std::string missing = dir.file("no-such-folder");
  std::string a = deviceIdFor("", missing);
  std::string b = deviceIdFor("", missing);
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{64}")));
  // Two calls differing shows that each one drew its own random seed.
  EXPECT_NE(a, b) << "without a stored seed every run draws a new one";
}

// A seed file with a second name (a hard link planted at dev.id) is neither read nor written:
// the file it shares stays as it was, and each run draws a new identifier.
TEST(DeviceId, AHardLinkedSeedFileIsNeitherReadNorWritten) {
  test::TempDir dir;
  std::string victim = dir.file("victim");
  const std::string content = "0123456789abcdef-content-of-another-file";
  ASSERT_TRUE(writeFile(victim, content));
  ASSERT_TRUE(test::makeHardLink(victim, dir.file("dev.id")));
  std::string a = deviceIdFor("", dir.path());
  std::string b = deviceIdFor("", dir.path());
  // The linked content is at least 16 bytes and would be used if it were read; a differing
  // identifier shows it was not.
  EXPECT_NE(a, idOf(content));
  EXPECT_NE(a, b);
  EXPECT_EQ(test::slurp(victim), content);
  // Both names still show the old content, so no fresh seed was written through the link.
  EXPECT_EQ(test::slurp(dir.file("dev.id")), content);
}

TEST(DeviceId, ConcurrentFirstCallsAgree) {
  test::TempDir dir;
  // Points AppData at the temporary folder while this test runs.
  test::ScopedEnv appData("AppData", dir.path());
  std::atomic<bool> go{false};
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  for (auto& slot : ids)
    threads.emplace_back([&go, &slot] {
      while (!go) std::this_thread::yield();
      slot = deviceID();
    });
  go = true;
  for (auto& t : threads) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_TRUE(std::regex_match(ids[0], std::regex("[0-9a-f]{64}")));
  // A later call returns the same cached identifier.
  EXPECT_EQ(deviceID(), ids[0]);
}

}  // namespace
}  // namespace vx
