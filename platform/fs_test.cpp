/*
 * Exercises the portable file helpers against a fresh temporary directory: plain write, append,
 * read, size and removal, nested directory creation, replacement of a file while another thread
 * keeps reading it, and concurrent appends. Each test builds its own TempDir, so no state is
 * shared between tests.
 */
#include "platform/fs.h"

#include <atomic>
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
  // A missing file reports size -1, not 0.
  EXPECT_EQ(fileSize(p), -1);
  EXPECT_FALSE(fileExists(p));
  ASSERT_TRUE(writeFile(p, "hello"));
  ASSERT_TRUE(appendOnce(p, " world\n"));
  std::string got;
  ASSERT_TRUE(readFile(p, got));
  EXPECT_EQ(got, "hello world\n");
  EXPECT_EQ(fileSize(p), 12);
  ASSERT_TRUE(writeFile(p, "x"));  // truncates
  EXPECT_EQ(test::slurp(p), "x");
  EXPECT_TRUE(removeFile(p));
  // The second removal fails because the file is already gone.
  EXPECT_FALSE(removeFile(p));
  EXPECT_FALSE(readFile(p, got));
}

TEST(Fs, MakeDirsCreatesParentsAndHandlesUnicodeNames) {
  test::TempDir dir;
  // Neither level exists yet, so makeDirs must create the parent before the leaf.
  std::string deep = joinPath(joinPath(dir.path(), "\xd9\x88\xd8\xb1\xd8\xaf\xd8\xa7"), "b");
  ASSERT_TRUE(makeDirs(deep));
  EXPECT_TRUE(makeDirs(deep));  // already there
  ASSERT_TRUE(writeFile(joinPath(deep, "f"), "1"));
  EXPECT_EQ(test::slurp(joinPath(deep, "f")), "1");
}

TEST(Fs, ReplaceFileSwapsContentAndReadersNeverSeeAPartialFile) {
  test::TempDir dir;
  std::string target = dir.file("t.json"), tmp = dir.file("t.json.tmp");
  // Different lengths and fill bytes mean a torn read, whether cut short or mixing old and new,
  // matches neither a nor b.
  const std::string a(20000, 'a'), b(30000, 'b');
  ASSERT_TRUE(writeFile(target, a));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    std::string got;
    while (!stop) {
      // A failed open or read is not counted; only a successful read of something other than one
      // whole version is.
      if (readFile(target, got) && got != a && got != b) ++bad;
    }
  });
  // While a reader holds the target open, Windows may refuse a rename now and then; what must
  // never happen is a reader seeing anything but one whole version.
  int replaced = 0;
  for (int i = 0; i < 200; ++i) {
    // The content alternates, so each successful replace changes what the reader sees.
    ASSERT_TRUE(writeFile(tmp, i % 2 ? a : b));
    if (replaceFile(tmp, target)) ++replaced;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // At least one replace must succeed, or the reader was never tested against a swap.
  EXPECT_GT(replaced, 0);
  ASSERT_TRUE(writeFile(tmp, a));
  EXPECT_TRUE(replaceFile(tmp, target));  // no reader: always succeeds
  // The rename consumes the temporary file.
  EXPECT_FALSE(fileExists(tmp));
  EXPECT_EQ(test::slurp(target), a);
}

TEST(Fs, ConcurrentAppendsNeverInterleaveWithinALine) {
  test::TempDir dir;
  std::string p = dir.file("log");
  test::appendConcurrently(p, "abcd", 100, 300);
  // Every line is there, and whole.
  std::string all = test::slurp(p);
  // Each line is 300 copies of one character plus one more byte, and there are 4 × 100 of them.
  ASSERT_EQ(all.size(), 301u * 400);
  for (size_t at = 0; at < all.size(); at += 301) {
    std::string line = all.substr(at, 300);
    // A line split by another append would hold a second character somewhere in its 300 bytes.
    EXPECT_EQ(line, std::string(300, line[0])) << "at " << at;
  }
}

}  // namespace
}  // namespace vx
