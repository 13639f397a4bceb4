#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(FsPosix, ConcurrentAppendsLoseNothing) {
  test::TempDir dir;
  std::string p = dir.file("log");
  std::vector<std::thread> threads;
  for (char c : std::string("abcd")) {
    threads.emplace_back([&, c] {
      for (int i = 0; i < 100; ++i) appendOnce(p, std::string(300, c) + "\n");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(fileSize(p), 4 * 100 * 301);
}

}  // namespace
}  // namespace vx
