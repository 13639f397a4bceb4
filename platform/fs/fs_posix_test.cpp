#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/scoped_fd_posix.h"
#include "tests/support/fifo_posix.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

TEST(FsPosix, ConcurrentAppendsLoseNothing) {
  test::TempDir dir;
  std::string p = dir.file("log");
  test::appendConcurrently(p, "abcd", 100, 300);
  EXPECT_EQ(fileSize(p), 4 * 100 * 301);
}

// Every way of the file functions into an existing path, and whether it succeeds when what is
// there is not a file of the path's own (a link, a FIFO): only writing anew, which replaces it,
// writing "fresh".
struct FileOp {
  std::string name;
  std::function<bool()> op;
  bool succeeds;
};
std::vector<FileOp> opsOn(const std::string& p) {
  return {
      {"read",
       [p] {
         std::string out;
         return readFile(p, out);
       },
       false},
      {"write", [p] { return writeFile(p, "evil"); }, false},
      {"append", [p] { return appendOnce(p, "evil"); }, false},
      {"write owner-only", [p] { return writeFile(p, "evil", nullptr, FileAccess::OwnerOnly); },
       false},
      {"create", [p] { return createNewFile(p, "evil") == NewFile::Created; }, false},
      {"write anew", [p] { return writeNewFile(p, "fresh"); }, true},
  };
}

// A link planted where a file is to be read or written leads nowhere: the victim it points to
// is neither read nor changed.
TEST(FsPosix, PlantedLinksAreNeverFollowed) {
  test::TempDir dir;
  std::string victim = dir.file("victim"), link = dir.file("planted");
  for (const FileOp& c : opsOn(link)) {
    ASSERT_TRUE(writeFile(victim, "secret"));
    removeFile(link);
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_EQ(c.op(), c.succeeds) << c.name;
    EXPECT_EQ(test::slurp(victim), "secret") << c.name;
  }
  // Writing anew replaced the link with a file of its own.
  EXPECT_EQ(test::slurp(link), "fresh");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A FIFO planted where a file is expected holds nothing up: every call returns at once, and only
// the one that replaces the file anew takes the place. Nothing goes into the FIFO, even with a
// reader at its other end.
TEST(FsPosix, AFifoIsNoFileAndHoldsNothingUp) {
  test::TempDir dir;
  std::string p = dir.file("planted");
  for (bool withReader : {false, true}) {
    for (const FileOp& c : opsOn(p)) {
      removeFile(p);
      ASSERT_TRUE(test::plantFifo(p));
      ScopedFd reader(withReader ? ::open(p.c_str(), O_RDONLY | O_NONBLOCK) : -1);
      bool result = !c.succeeds;
      EXPECT_TRUE(test::returnsWithin([&] { result = c.op(); }, p, std::chrono::seconds(10)))
          << c.name;
      EXPECT_EQ(result, c.succeeds) << c.name;
      if (reader.valid()) {
        char byte;
        EXPECT_LE(::read(reader.get(), &byte, 1), 0) << c.name;
      }
    }
  }
  EXPECT_EQ(test::slurp(p), "fresh");
}

// The mode a write gives: owner-only narrows an existing file too; the others apply to a new
// file only, through the umask.
TEST(FsPosix, AccessSetsTheMode) {
  test::TempDir dir;
  mode_t old = ::umask(022);
  struct Case {
    FileAccess access;
    mode_t existing, want;
  } cases[] = {
      {FileAccess::Shared, 0, 0644},    {FileAccess::Program, 0, 0755},
      {FileAccess::OwnerOnly, 0, 0600}, {FileAccess::OwnerOnly, 0644, 0600},
      {FileAccess::Shared, 0600, 0600},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string p = dir.file(std::to_string(n++));
    if (c.existing) {
      ASSERT_TRUE(writeFile(p, "old content that is longer"));
      ASSERT_EQ(::chmod(p.c_str(), c.existing), 0);
    }
    ASSERT_TRUE(writeFile(p, "seed", nullptr, c.access));
    EXPECT_EQ(test::slurp(p), "seed");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want) << p;
  }
  std::string created = dir.file("new");
  EXPECT_EQ(createNewFile(created, "x"), NewFile::Created);
  struct stat st {};
  ASSERT_EQ(::stat(created.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::umask(old);
}

TEST(FsPosix, WriteNewFileReplacesALeftoverAndPlainDirRefusesLinks) {
  test::TempDir dir;
  std::string tmp = dir.file("state.json.tmp");
  ASSERT_TRUE(writeFile(tmp, "left over by a kill, longer than the new text"));
  EXPECT_TRUE(writeNewFile(tmp, "new"));
  EXPECT_EQ(test::slurp(tmp), "new");

  std::string real = dir.file("real"), linked = dir.file("linked");
  ASSERT_TRUE(makeDirs(real));
  ASSERT_EQ(::symlink(real.c_str(), linked.c_str()), 0);
  EXPECT_TRUE(isPlainDir(real));
  EXPECT_FALSE(isPlainDir(linked));
  EXPECT_FALSE(isPlainDir(tmp));
  EXPECT_FALSE(isPlainDir(dir.file("missing")));
}

}  // namespace
}  // namespace vx
