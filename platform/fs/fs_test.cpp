/*
 * Tests the file functions through their shared interface, so the same cases run against whichever
 * platform implementation is built. Each test works in its own temporary folder. Results are
 * mostly read back with test::slurp, independently of readFile. The cases cover content and size,
 * read bounds, hard links, folder creation, error text, exclusive creation, atomic replacement
 * under a concurrent reader and concurrent appends.
 */
#include "platform/fs/fs.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(Fs, WriteReadAppendAndSize) {
  test::TempDir dir;
  std::string p = dir.file("a.txt");
  // A missing file has size -1 and does not exist.
  EXPECT_EQ(fileSize(p), -1);
  EXPECT_FALSE(fileExists(p));
  ASSERT_TRUE(writeFile(p, "hello"));
  ASSERT_TRUE(appendOnce(p, " world\n"));
  std::string got;
  ASSERT_TRUE(readFile(p, got));
  EXPECT_EQ(got, "hello world\n");
  // "hello" is 5 bytes and " world\n" is 7, so the size is 12.
  EXPECT_EQ(fileSize(p), 12);
  ASSERT_TRUE(writeFile(p, "x"));  // truncates
  // The shorter write leaves no tail of the longer content.
  EXPECT_EQ(test::slurp(p), "x");
  EXPECT_TRUE(removeFile(p));
  // The second removal fails because nothing is left to delete.
  EXPECT_FALSE(removeFile(p));
  EXPECT_FALSE(readFile(p, got));
}

TEST(Fs, ReadStopsAtItsBound) {
  test::TempDir dir;
  std::string p = dir.file("a.txt");
  // 70,003 bytes, more than the 65,536-byte read buffer, so bounds past that size need more than
  // one read.
  ASSERT_TRUE(writeFile(p, std::string(70'000, 'a') + "bcd"));
  struct Case {
    std::size_t max, want;
  } cases[] = {{0, 0}, {3, 3}, {70'001, 70'001}, {70'003, 70'003}, {70'004, 70'003}};
  for (const Case& c : cases) {
    // Seeded with "old" to show that readFile replaces the string's content rather than appending
    // to it.
    std::string got = "old";
    ASSERT_TRUE(readFile(p, got, c.max)) << c.max;
    EXPECT_EQ(got.size(), c.want) << c.max;
  }
}

// A file with a second name (a hard link planted in its place, say) is neither read nor changed
// by a call that wants a file of one name; calls that do not care use it as before.
TEST(Fs, AHardLinkedFileIsLeftAloneByCallsThatWantOneName) {
  test::TempDir dir;
  std::string victim = dir.file("victim"), planted = dir.file("planted");
  ASSERT_TRUE(writeFile(victim, "precious"));
  // The file now has two names, so every Links::One call below must refuse it.
  ASSERT_TRUE(test::makeHardLink(victim, planted));
  std::string got;
  EXPECT_FALSE(readFile(planted, got, kWholeFile, Links::One));
  EXPECT_FALSE(writeFile(planted, "evil", nullptr, FileAccess::OwnerOnly, Links::One));
  EXPECT_FALSE(writeFile(planted, "evil", nullptr, FileAccess::Shared, Links::One));
  EXPECT_FALSE(appendOnce(planted, "evil", Links::One));
  EXPECT_EQ(test::slurp(victim), "precious");
  // Under the default Links::Any the same file reads normally.
  EXPECT_TRUE(readFile(planted, got));
  EXPECT_EQ(got, "precious");

  // With one name left, the same calls go ahead.
  ASSERT_TRUE(removeFile(victim));
  // With the victim's name removed the file has a single name again.
  EXPECT_TRUE(readFile(planted, got, kWholeFile, Links::One));
  EXPECT_EQ(got, "precious");
  EXPECT_TRUE(appendOnce(planted, "!", Links::One));
  EXPECT_EQ(test::slurp(planted), "precious!");
  EXPECT_TRUE(writeFile(planted, "fresh", nullptr, FileAccess::Shared, Links::One));
  EXPECT_EQ(test::slurp(planted), "fresh");
}

TEST(Fs, MakeDirsCreatesParentsAndHandlesUnicodeNames) {
  test::TempDir dir;
  // A non-ASCII folder name two levels below the temporary folder, neither of which exists yet.
  std::string deep = joinPath(joinPath(dir.path(), "\xd9\x88\xd8\xb1\xd8\xaf\xd8\xa7"), "b");
  ASSERT_TRUE(makeDirs(deep));
  EXPECT_TRUE(makeDirs(deep));  // already there
  ASSERT_TRUE(writeFile(joinPath(deep, "f"), "1"));
  EXPECT_EQ(test::slurp(joinPath(deep, "f")), "1");
}

// Failures carry the system's own text, which the setup program shows to the user.
TEST(Fs, FailuresCarryTheSystemsText) {
  test::TempDir dir;
  // missing is a file inside a folder that does not exist.
  std::string file = dir.file("file"), missing = joinPath(dir.file("missing"), "f");
  ASSERT_TRUE(writeFile(file, "x"));
  struct Case {
    const char* name;
    std::function<bool(std::string*)> op;
  } cases[] = {
      {"folder below a file", [&](std::string* e) { return makeDirs(joinPath(file, "d"), e); }},
      {"folder where a file is", [&](std::string* e) { return makeDirs(file, e); }},
      {"write into a missing folder", [&](std::string* e) { return writeFile(missing, "x", e); }},
      {"write over a folder", [&](std::string* e) { return writeFile(dir.path(), "x", e); }},
      {"create in a missing folder",
       [&](std::string* e) { return createNewFile(missing, "x", e) != NewFile::Failed; }},
  };
  // Each case runs with an error string and again with nullptr, so a failure must still be
  // reported when no text is asked for.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(c.op(&error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_FALSE(c.op(nullptr)) << c.name;
  }
  // None of the failing calls changed the existing file.
  EXPECT_EQ(test::slurp(file), "x");
}

TEST(Fs, CreateNewFileNeverTouchesAnExistingFile) {
  test::TempDir dir;
  std::string p = dir.file("vx-1.ps1");
  std::string error;
  EXPECT_EQ(createNewFile(p, "first", &error), NewFile::Created);
  EXPECT_EQ(createNewFile(p, "second", &error), NewFile::Exists);
  EXPECT_EQ(test::slurp(p), "first");
  // Neither the creation nor the Exists result wrote any error text.
  EXPECT_EQ(error, "");
}

TEST(Fs, EveryAccessReplacesTheContent) {
  test::TempDir dir;
  for (FileAccess access : {FileAccess::Shared, FileAccess::OwnerOnly, FileAccess::Program}) {
    // Each access value gets its own file name, so every case starts from a fresh file.
    std::string p = dir.file("f" + std::to_string(static_cast<int>(access)));
    // The first content is longer, so truncation is checked under every access mode.
    ASSERT_TRUE(writeFile(p, "first, longer", nullptr, access));
    ASSERT_TRUE(writeFile(p, "seed", nullptr, access));
    EXPECT_EQ(test::slurp(p), "seed");
  }
}

TEST(Fs, ReplaceFileSwapsContentAndReadersNeverSeeAPartialFile) {
  test::TempDir dir;
  std::string target = dir.file("t.json"), tmp = dir.file("t.json.tmp");
  // Different lengths make a torn or mixed read show up as content equal to neither version.
  const std::string a(20000, 'a'), b(30000, 'b');
  ASSERT_TRUE(writeFile(target, a));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    std::string got;
    while (!stop) {
      // Reads that fail while the target is being swapped are skipped; only a successful read must
      // hold one whole version.
      if (readFile(target, got) && got != a && got != b) ++bad;
    }
  });
  // While a reader holds the target open, Windows may refuse a rename now and then; what must
  // never happen is a reader seeing anything but one whole version.
  int replaced = 0;
  for (int i = 0; i < 200; ++i) {
    // Odd rounds write a and even rounds write b, so successive replacements alternate content.
    ASSERT_TRUE(writeFile(tmp, i % 2 ? a : b));
    if (replaceFile(tmp, target)) ++replaced;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(replaced, 0);
  ASSERT_TRUE(writeFile(tmp, a));
  EXPECT_TRUE(replaceFile(tmp, target));  // no reader: always succeeds
  // The rename moved the temporary file away, leaving nothing behind.
  EXPECT_FALSE(fileExists(tmp));
  EXPECT_EQ(test::slurp(target), a);
}

TEST(Fs, ConcurrentAppendsNeverInterleaveWithinALine) {
  test::TempDir dir;
  std::string p = dir.file("log");
  test::appendConcurrently(p, "abcd", 100, 300);
  // Every line is there, and whole.
  std::string all = test::slurp(p);
  // 400 lines of 301 bytes each, 120,400 bytes in all.
  ASSERT_EQ(all.size(), 301u * 400);
  for (size_t at = 0; at < all.size(); at += 301) {
    std::string line = all.substr(at, 300);
    // The first 300 bytes of each line must repeat one character; bytes from two writers mixed
    // within a line would break that.
    EXPECT_EQ(line, std::string(300, line[0])) << "at " << at;
  }
}

}  // namespace
}  // namespace vx
