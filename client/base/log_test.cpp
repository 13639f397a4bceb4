#include "client/base/log.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

constexpr char kMask[] = "*.*.*.*";

TEST(IpMask, MasksAddressShapesAndLeavesTheRest) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"10.0.0.1", kMask},
      {"192.168.100.200", kMask},
      {"999.1.1.1", kMask},
      {"10.0.0.1:8080", std::string(kMask) + ":8080"},
      {"2001:db8:0:0:0:0:0:1", kMask},
      {"fe80::1:2", kMask},
      {"00:1a:2b:3c:4d:5e", kMask},
      {"fe80::1", "fe80::1"},
      {"12:34:56", "12:34:56"},
      {"1.2.3.4.5", std::string(kMask) + ".5"},
      {"resolver 192.168.1.1 failed", std::string("resolver ") + kMask + " failed"},
      {"v1.4.3 port=5353", "v1.4.3 port=5353"},
      {"a1.2.3.4", "a1.2.3.4"},      // no boundary before the digits
      {"1.2.3.4a", "1.2.3.4a"},      // nor after them
      {"1234.1.1.1", "1234.1.1.1"},  // four digits in a group
      {"[1.1.1.1 8.8.4.4]", std::string("[") + kMask + " " + kMask + "]"},
      {"x=1.1.1.1,2.2.2.2", std::string("x=") + kMask + "," + kMask},
      {"\xd8\xaa 8.8.8.8", std::string("\xd8\xaa ") + kMask},
      {"::1 and ::", "::1 and ::"},
      {"2001:db8::1", kMask},  // empty groups count
      {"deadbeef", "deadbeef"},
  };
  for (const Case& c : cases) EXPECT_EQ(ipMask(c.in), c.out) << c.in;
}

TEST(FormatLog, VerbsFollowTheirArgumentKinds) {
  EXPECT_EQ(formatLog("start v%s port=%d admin=%v", {"1.4.3", 51234, true}),
            "start v1.4.3 port=51234 admin=true");
  EXPECT_EQ(formatLog("no directives: 100% sure", {}), "no directives: 100% sure");
  EXPECT_EQ(formatLog("trailing %", {}), "trailing %");
  EXPECT_EQ(formatLog("%v %v", {false, std::vector<std::string>{"a", "b"}}), "false [a b]");
  EXPECT_EQ(formatLog("%v", {std::vector<int>{}}), "[]");
  EXPECT_EQ(
      formatLog("%v", {LogArg(std::vector<LogArg>{LogArg(recordText({"12", "Ethernet", ""}))})}),
      "[{12 Ethernet }]");
  EXPECT_EQ(formatLog("out=%q", {"a\"b\\c\n\x01\xff"}), R"(out="a\"b\\c\n\x01\xff")");
  EXPECT_EQ(formatLog("%d%%", {7}), "7%");
  EXPECT_EQ(formatLog("%s and %s", {"one"}), "one and %!s(MISSING)");
  EXPECT_EQ(formatLog("%d", {"x"}), "%!d(string=x)");
}

TEST(QuoteGo, EscapesLikeStrconvQuote) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"tab\there", R"("tab\there")"},
      {"\a\b\f\r\v\x7f", R"("\a\b\f\r\v\x7f")"},
      {"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85",
       "\"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\""},  // Persian stays
      {"zw\xe2\x80\x8cnj", R"("zw\u200cnj")"},   // format character
      {"\xef\xbb\xbf{}", R"("\ufeff{}")"},       // byte-order mark
      {"nb\xc2\xa0sp", R"("nb\u00a0sp")"},
      {"bad\xc3(", R"("bad\xc3(")"},
      {"\xf0\x9f\x8e\xae", "\"\xf0\x9f\x8e\xae\""},  // emoji is printable
  };
  for (const Case& c : cases) EXPECT_EQ(quoteGo(c.in), c.out) << c.in;
}

TEST(OneLine, EscapesWhatWouldBreakTheLine) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain text: C:\\Temp 1.2", "plain text: C:\\Temp 1.2"},
      {"line\nforged 2025-01-01 00:00:00 connected", "line\\nforged 2025-01-01 00:00:00 connected"},
      {"cr\r\nlf", "cr\\r\\nlf"},
      {"tab\tbell\a", "tab\\tbell\\a"},
      {std::string("nul\0esc\x1b del\x7f", 13), "nul\\x00esc\\x1b del\\x7f"},
      {"next\xc2\x85line", "next\\u0085line"},
      {"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep\\u2028par\\u2029"},
      {"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xe2\x80\x8c ok",
       "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xe2\x80\x8c ok"},
      // Bytes that are not part of valid UTF-8, each on its own.
      {"bad\xc3(", "bad\\xc3("},
      {"\xff\xfe", "\\xff\\xfe"},
      {"overlong \xc0\xae\xe0\x80\xae", "overlong \\xc0\\xae\\xe0\\x80\\xae"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
      {"cut short \xd8", "cut short \\xd8"},
      {"\xe2\x80 then \xd8\xb3", "\\xe2\\x80 then \xd8\xb3"},
      {"\xcf\xd3\xca", "\\xcf\\xd3\\xca"},
  };
  for (const Case& c : cases) EXPECT_EQ(oneLine(c.in), c.want) << c.in;
}

class LogFile : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv appData{"AppData", dir.path()};
  std::string path() const { return joinPath(joinPath(dir.path(), "Verdanox"), "log.txt"); }
};

TEST_F(LogFile, WritesTimestampedMaskedLines) {
  logf("resolver %s failed", "192.168.1.1");
  logf("shutdown");
  std::string text = test::slurp(path());
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d resolver \*\.\*\.\*\.\* failed\n)"
                       R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d shutdown\n)")))
      << text;
}

TEST_F(LogFile, KeepsAFileOfExactlyTheLimitAndRestartsOneByteOver) {
  makeDirs(joinPath(dir.path(), "Verdanox"));
  ASSERT_TRUE(writeFile(path(), std::string(200000, 'x')));
  logf("appended");
  std::string kept = test::slurp(path());
  EXPECT_EQ(kept.substr(0, 200000), std::string(200000, 'x'));
  EXPECT_NE(kept.find("appended\n", 200000), std::string::npos);

  ASSERT_TRUE(writeFile(path(), std::string(200001, 'x')));
  logf("fresh");
  std::string fresh = test::slurp(path());
  EXPECT_TRUE(std::regex_match(fresh, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d fresh\n)")))
      << fresh;
}

TEST_F(LogFile, AMessageWithLineBreaksStaysOneLine) {
  logf("ps stderr: %s", "Set-DnsClient : failed\r\n2025-01-01 00:00:00 connected (2 servers)");
  std::string text = test::slurp(path());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("failed\\r\\n2025-01-01"), std::string::npos) << text;
}

// PowerShell's error output in a legacy code page is not UTF-8: its bytes are escaped, and an
// address right after one is masked all the same.
TEST_F(LogFile, BytesThatAreNotUtf8AreEscapedAfterTheMask) {
  logf("ps stderr: %s",
       "\xcf\xd3\xca\xd1 10.0.0.1:53\xff"
       "192.168.1.1 \xc0"
       "fe80::1:2:3");
  std::string text = test::slurp(path());
  std::string want = std::string("ps stderr: \\xcf\\xd3\\xca\\xd1 ") + kMask + ":53\\xff" + kMask +
                     " \\xc0" + kMask + "\n";
  EXPECT_TRUE(text.ends_with(want)) << text;
}

// A hard link planted at log.txt leads nowhere: the line is dropped and the file it shares stays
// as it was; once the link is gone, the log starts afresh.
TEST_F(LogFile, AHardLinkAtTheLogIsNotWrittenThrough) {
  makeDirs(joinPath(dir.path(), "Verdanox"));
  std::string victim = dir.file("victim");
  ASSERT_TRUE(writeFile(victim, "precious"));
  ASSERT_TRUE(test::makeHardLink(victim, path()));
  logf("a line");
  EXPECT_EQ(test::slurp(victim), "precious");
  ASSERT_TRUE(removeFile(path()));
  logf("next");
  EXPECT_TRUE(test::slurp(path()).ends_with(" next\n"));
  EXPECT_EQ(test::slurp(victim), "precious");
}

TEST_F(LogFile, DropsLinesSilentlyWhenTheFolderCannotBeWritten) {
  // A plain file where the data folder should be: nothing can be created below it.
  ASSERT_TRUE(writeFile(joinPath(dir.path(), "Verdanox"), "in the way"));
  logf("lost %d", 1);
  EXPECT_EQ(test::slurp(joinPath(dir.path(), "Verdanox")), "in the way");
  EXPECT_FALSE(fileExists(path()));
}

}  // namespace
}  // namespace vx
