/*
 * Tests for the state store. The fixture points AppData at a fresh temporary folder, so every
 * dataFile path lands inside it. Each test then drives loadState, saveStateLocked, encodeState or
 * decodeState and checks one of several things: the exact saved text, a round trip back into
 * State, tolerance of bad or oversized files, or that concurrent saves never leave a partial file.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/base/base64.h"
#include "client/base/data_dir.h"
#include "client/context/context.h"
#include "platform/fs/fs.h"
#include "platform/secure_random.h"
#include "tests/support/context_support.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

// Member order matters: dir is built before appData, whose initializer reads dir.path().
// Destruction runs in reverse, so the environment is restored before the folder is removed.
class StateStore : public ::testing::Test {
 protected:
  std::string file() const { return joinPath(joinPath(dir.path(), "Verdanox"), "state.json"); }
  // saveStateLocked is annotated VX_REQUIRES(stateMu), so the lock must be taken here or Clang's
  // analysis rejects the call.
  void save() {
    MutexLock lock(ctx.stateMu);
    saveStateLocked(ctx);
  }
  // A fresh TempDir has no data folder yet, so it is made first. The ASSERT ends only this helper,
  // not the calling test.
  void writeStateFile(const std::string& text) {
    makeDirs(joinPath(dir.path(), "Verdanox"));
    ASSERT_TRUE(writeFile(file(), text));
  }

  test::TempDir dir;
  test::ScopedEnv appData{"AppData", dir.path()};
  ClientContext ctx;
};

// Empty Token and Email leave out tok_enc and email. The nullopt lists are written as null, and
// writeJson indents by one space. No .tmp file remains because replaceFile moves it onto
// state.json.
TEST_F(StateStore, FirstRunSaveWritesTheDefaultsExactly) {
  loadState(ctx);  // no file: defaults
  save();
  EXPECT_EQ(test::slurp(file()),
            "{\n \"intro_seen\": false,\n \"welcome_pending\": false,\n \"custom\": null,\n"
            " \"selected\": null,\n \"connected\": false\n}");
  EXPECT_FALSE(fileExists(file() + ".tmp"));
}

TEST_F(StateStore, FullRecordRoundTripsWithPrevReindented) {
  State& st = test::stateOf(ctx);
  st.Email = "a&b<c>@example.com";
  st.IntroSeen = true;
  st.Custom = std::vector<Custom>{{"Home", "1.1.1.1", ""},
                                  {"\xd8\xae\xd8\xa7\xd9\x86\xd9\x87", "9.9.9.9", "8.8.8.8"}};
  st.Selected = std::vector<std::string>{};
  st.Connected = true;
  st.Prev =
      R"([{"idx":12,"name":"Ethernet","static":""},{"idx":3,"name":"Wi-Fi","static":"1.1.1.1,8.8.8.8"}])";
  save();
  EXPECT_EQ(
      test::slurp(file()),
      "{\n \"email\": \"a\\u0026b\\u003cc\\u003e@example.com\",\n \"intro_seen\": true,\n"
      " \"welcome_pending\": false,\n \"custom\": [\n  {\n   \"name\": \"Home\",\n"
      "   \"p\": \"1.1.1.1\",\n   \"s\": \"\"\n  },\n  {\n   \"name\": "
      "\"\xd8\xae\xd8\xa7\xd9\x86\xd9\x87\",\n"
      "   \"p\": \"9.9.9.9\",\n   \"s\": \"8.8.8.8\"\n  }\n ],\n \"selected\": [],\n"
      " \"connected\": true,\n \"prev\": [\n  {\n   \"idx\": 12,\n   \"name\": \"Ethernet\",\n"
      "   \"static\": \"\"\n  },\n  {\n   \"idx\": 3,\n   \"name\": \"Wi-Fi\",\n"
      "   \"static\": \"1.1.1.1,8.8.8.8\"\n  }\n ]\n}");

  // The copy is taken before the state is reset, so the checks below can only pass through what
  // loadState read back. Prev comes back identical to the compact input: takeRaw re-writes it
  // through Json, which sorts object keys, and these keys are already in sorted order.
  State before = st;
  test::stateOf(ctx) = State{};
  loadState(ctx);
  EXPECT_EQ(test::stateOf(ctx).Email, before.Email);
  EXPECT_EQ(test::stateOf(ctx).Custom, before.Custom);
  ASSERT_TRUE(test::stateOf(ctx).Selected.has_value());
  EXPECT_TRUE(test::stateOf(ctx).Selected->empty());
  EXPECT_TRUE(test::stateOf(ctx).Connected);
  EXPECT_EQ(test::stateOf(ctx).Prev, before.Prev);
}

// TokEnc is recomputed from Token at each save, and the two files are expected to differ, so
// protect must give a different blob each time.
TEST_F(StateStore, TokenIsStoredOnlyProtectedAndChangesOnEverySave) {
  test::stateOf(ctx).Token = "secret-session-token";
  test::stateOf(ctx).Email = "u@example.com";
  save();
  std::string first = test::slurp(file());
  save();
  std::string second = test::slurp(file());
  EXPECT_EQ(first.find("secret-session-token"), std::string::npos);
  EXPECT_EQ(first.rfind("{\n \"tok_enc\": \"", 0), 0u) << first;
  EXPECT_NE(first, second);

  test::stateOf(ctx) = State{};
  loadState(ctx);
  EXPECT_EQ(test::stateOf(ctx).Token, "secret-session-token");
  EXPECT_EQ(test::stateOf(ctx).Email, "u@example.com");
}

// There are two failure paths. Random bytes decode as Base64 but fail unprotect; the second string
// fails base64Decode itself. Either way Token stays empty while the other fields still load, and
// the next save writes no tok_enc because it clears TokEnc and has no Token to protect.
TEST_F(StateStore, ForeignOrCorruptTokenLoadsSignedOutAndDisappearsAtNextSave) {
  std::string noise(96, '\0');
  secureRandom(noise.data(), noise.size());
  for (const std::string& tokEnc : {base64Encode(noise), std::string("%%%not base64%%%")}) {
    test::stateOf(ctx) = State{};
    writeStateFile(R"({"tok_enc":")" + tokEnc +
                   R"(","email":"x@y.z","intro_seen":true,"connected":false})");
    loadState(ctx);
    EXPECT_EQ(test::stateOf(ctx).Token, "");
    EXPECT_EQ(test::stateOf(ctx).Email, "x@y.z");
    EXPECT_TRUE(test::stateOf(ctx).IntroSeen);
    save();
    std::string text = test::slurp(file());
    EXPECT_EQ(text.find("tok_enc"), std::string::npos) << text;
    EXPECT_NE(text.find("\"email\": \"x@y.z\""), std::string::npos);
  }
}

// The string "true" and the number 7 have the wrong types, so Connected and Email keep their
// defaults. The number 5 for s becomes an empty S, and the element 3 becomes an empty Custom.
// Selected given as "x" is not an array and stays nullopt. "extra" disappears because encodeState
// writes only known fields.
TEST_F(StateStore, WrongTypesAndUnknownKeysSpoilOnlyTheirOwnField) {
  writeStateFile(
      R"({"connected":"true","intro_seen":true,"extra":{"a":1},"email":7,)"
      R"("custom":[{"name":"A","p":"1.1.1.1","s":5},3],"selected":"x","welcome_pending":true})");
  loadState(ctx);
  const State& st = test::stateOf(ctx);
  EXPECT_FALSE(st.Connected);
  EXPECT_TRUE(st.IntroSeen);
  EXPECT_TRUE(st.Welcome);
  EXPECT_EQ(st.Email, "");
  ASSERT_TRUE(st.Custom.has_value());
  EXPECT_EQ(*st.Custom, (std::vector<Custom>{{"A", "1.1.1.1", ""}, {}}));
  EXPECT_FALSE(st.Selected.has_value());
  save();
  EXPECT_EQ(test::slurp(file()).find("extra"), std::string::npos);
}

TEST_F(StateStore, EmptyAndNullListsStayDistinct) {
  writeStateFile(R"({"custom":[],"selected":null})");
  loadState(ctx);
  ASSERT_TRUE(test::stateOf(ctx).Custom.has_value());
  EXPECT_TRUE(test::stateOf(ctx).Custom->empty());
  EXPECT_FALSE(test::stateOf(ctx).Selected.has_value());
  save();
  std::string text = test::slurp(file());
  EXPECT_NE(text.find("\"custom\": [],"), std::string::npos) << text;
  EXPECT_NE(text.find("\"selected\": null,"), std::string::npos) << text;
}

// The truncated text fails to parse; with exceptions off the result is discarded, not an object,
// so decodeState returns without touching anything.
TEST_F(StateStore, InvalidJsonKeepsDefaultsAndIsOverwrittenByTheNextSave) {
  writeStateFile("{\"intro_seen\": true,");
  loadState(ctx);
  EXPECT_FALSE(test::stateOf(ctx).IntroSeen);
  save();
  EXPECT_EQ(test::slurp(file()).rfind("{\n \"intro_seen\": false", 0), 0u);
}

// The first case fails jsonNestingWithin at 10,000 levels, so the whole file is refused. The
// second shows that brackets inside a string are not nesting. The third nests well within
// kMaxStateDepth, so prev is kept.
TEST_F(StateStore, DeeplyNestedFileIsUnreadableAndStartsFromTheDefaults) {
  std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
  struct Case {
    std::string text;
    bool loads, keepsPrev;
  } cases[] = {
      {R"({"intro_seen": true, "prev": )" + deep + "}", false, false},
      {R"({"intro_seen": true, "email": ")" + std::string(5000, '[') + R"("})", true, false},
      {R"({"intro_seen": true, "prev": [{"idx": 3, "name": "Wi-Fi", "static": [[[]]]}]})", true,
       true},
  };
  for (const Case& c : cases) {
    test::stateOf(ctx) = State{};
    writeStateFile(c.text);
    loadState(ctx);
    EXPECT_EQ(test::stateOf(ctx).IntroSeen, c.loads) << c.text.substr(0, 60);
    save();
    EXPECT_EQ(test::slurp(file()).find("\"prev\"") != std::string::npos, c.keepsPrev);
  }
}

// Only one byte beyond the largest good file is read: a longer file, however long, is a bad
// file and leaves every default (a 100 MB file once took half a minute of parsing at start).
TEST_F(StateStore, AFileLongerThanTheLimitIsABadFile) {
  const std::string good = R"({"intro_seen": true, "email": "a@b.c"})";
  struct Case {
    std::string name;
    std::size_t size;
    bool taken;
  } cases[] = {
      {"exactly the limit", kMaxStateBytes, true},
      {"one byte more", kMaxStateBytes + 1, false},
      {"100 MB", 100'000'000, false},
  };
  for (const Case& c : cases) {
    test::stateOf(ctx) = State{};
    // Valid JSON whatever its length: white space after the object.
    writeStateFile(good);
    // Whole 1,000,000-byte pads are appended while they fit, then the remainder. For the limit of
    // 1,048,576: 38 + 1,000,000 = 1,000,038, then 48,538 more bytes. Trailing spaces keep the JSON
    // valid.
    const std::string pad(1'000'000, ' ');
    std::size_t size = good.size();
    for (; size + pad.size() <= c.size; size += pad.size()) ASSERT_TRUE(appendOnce(file(), pad));
    ASSERT_TRUE(appendOnce(file(), pad.substr(0, c.size - size)));
    // This checks the size is exact, so each case sits precisely at, over or far over the
    // boundary.
    ASSERT_EQ(fileSize(file()), static_cast<std::int64_t>(c.size));
    loadState(ctx);
    EXPECT_EQ(test::stateOf(ctx).IntroSeen, c.taken) << c.name;
    EXPECT_EQ(test::stateOf(ctx).Email, c.taken ? "a@b.c" : "") << c.name;
  }
}

// Custom entries beyond 30 are dropped when loaded, as when the page sets them.
TEST_F(StateStore, CustomEntriesAreCutToThirtyWhenLoaded) {
  // There are 40 entries, n0 to n39. takeCustom stops once the list holds kMaxCustom, so n0 to n29
  // remain.
  std::string list;
  for (int i = 0; i < 40; ++i)
    list += std::string(i ? "," : "") + R"({"name":"n)" + std::to_string(i) + R"(","p":"1.1.1.1"})";
  writeStateFile(R"({"custom": [)" + list + "]}");
  loadState(ctx);
  ASSERT_TRUE(test::stateOf(ctx).Custom.has_value());
  ASSERT_EQ(test::stateOf(ctx).Custom->size(), kMaxCustom);
  EXPECT_EQ(test::stateOf(ctx).Custom->front().Name, "n0");
  EXPECT_EQ(test::stateOf(ctx).Custom->back().Name, "n29");
}

// About 12 KB of entries make a torn write observable. Every saved file ends in '}', so an empty
// or differently ending read would be a partial file. Writers take stateMu one at a time; the
// reader takes no lock and relies only on the rename.
TEST_F(StateStore, ConcurrentSavesNeverExposeAPartialFile) {
  test::stateOf(ctx).Custom =
      std::vector<Custom>(kMaxCustom, Custom{std::string(400, 'e'), "1.1.1.1", ""});
  save();
  std::atomic<bool> stop{false};
  std::atomic<int> partial{0};
  std::thread reader([&] {
    std::string text;
    while (!stop) {
      if (readFile(file(), text) && (text.empty() || text.back() != '}')) ++partial;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        MutexLock lock(ctx.stateMu);
        test::stateOf(ctx).Email = "writer" + std::to_string(t) + "@example.com";
        saveStateLocked(ctx);
      }
    });
  }
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  EXPECT_EQ(partial.load(), 0);
  State loaded;
  decodeState(test::slurp(file()), loaded);
  ASSERT_TRUE(loaded.Custom.has_value());
  EXPECT_EQ(loaded.Custom->size(), kMaxCustom);
}

// This ScopedEnv overrides the fixture's. With AppData empty, dataDir falls back to the relative
// folder "Verdanox".
TEST_F(StateStore, DataFolderFallsBackToTheWorkingFolderWithoutAppData) {
  test::ScopedEnv none("AppData", "");
  EXPECT_EQ(dataDir(), "Verdanox");
}

}  // namespace
}  // namespace vx
