#include "client/base/json_text.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace vx {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(JsonText, EscapesHtmlCharactersSeparatorsAndControls) {
  json v = json::object({{"s",
                          "<b>&amp;</b> \xe2\x80\xa8x\xe2\x80\xa9 \"q\" \\ \n\t\x01 "
                          "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"}});
  EXPECT_EQ(writeJson(v).value(),
            R"({"s":"\u003cb\u003e\u0026amp;\u003c/b\u003e \u2028x\u2029 \"q\" \\ \n\t\u0001 )"
            "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\"}");
}

TEST(JsonText, InvalidUtf8BecomesReplacementCharacter) {
  json v = std::string(
      "a\xff"
      "b\xc3");
  EXPECT_EQ(writeJson(v).value(), R"("a\ufffdb\ufffd")");
}

TEST(JsonText, MapsSortByteWiseAndRecordsKeepDeclaredOrder) {
  json map = json::object({{"b", 1}, {"a", 2}, {"Z", 3}, {"\xd8\xa7", 4}});
  EXPECT_EQ(writeJson(map).value(), "{\"Z\":3,\"a\":2,\"b\":1,\"\xd8\xa7\":4}");
  ordered_json rec;
  rec["ok"] = false;
  rec["error"] = "no_adapter";
  EXPECT_EQ(writeJson(rec).value(), R"({"ok":false,"error":"no_adapter"})");
}

TEST(JsonText, IndentsOneElementPerLineAndKeepsEmptyContainersShort) {
  ordered_json v;
  v["a"] = ordered_json::array({1, ordered_json::object({{"k", nullptr}})});
  v["e"] = ordered_json::array();
  v["o"] = ordered_json::object();
  EXPECT_EQ(writeJson(v, 1).value(),
            "{\n \"a\": [\n  1,\n  {\n   \"k\": null\n  }\n ],\n \"e\": [],\n \"o\": {}\n}");
  EXPECT_EQ(writeJson(v).value(), R"({"a":[1,{"k":null}],"e":[],"o":{}})");
}

TEST(JsonText, FloatsUseShortestDigitsAndExponentOnlyAtTheExtremes) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {123456789.125, "123456789.125"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740993.0, "9007199254740992"},
      {123.456e-9, "1.23456e-7"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {2.5e-5, "0.000025"},
      {999999999999999900000.0, "999999999999999900000"},
  };
  for (const Case& c : cases) EXPECT_EQ(writeJson(json(c.v)).value(), c.text) << c.text;
  EXPECT_EQ(writeJson(json(std::int64_t{-42})).value(), "-42");
  EXPECT_EQ(writeJson(json(std::uint64_t{18446744073709551615u})).value(), "18446744073709551615");
}

TEST(JsonText, FloatsReadBackAsTheSameDouble) {
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 200000; ++i) {
    // Any bit pattern of a finite double, so every exponent and subnormals are covered.
    double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    std::string text = writeJson(json(v)).value();
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    // At most 17 significant digits, the most any double needs.
    std::string mantissa = text.substr(0, text.find('e'));
    std::erase_if(mantissa, [](char c) { return c == '-' || c == '.'; });
    size_t first = mantissa.find_first_not_of('0');
    size_t last = mantissa.find_last_not_of('0');
    ASSERT_LE(first == std::string::npos ? 0 : last - first + 1, 17u) << text;
  }
}

TEST(JsonText, NonFiniteNumbersCannotBeEncoded) {
  EXPECT_FALSE(writeJson(json::array({1, std::numeric_limits<double>::quiet_NaN()})).has_value());
  EXPECT_FALSE(
      writeJson(json::object({{"x", std::numeric_limits<double>::infinity()}})).has_value());
}

}  // namespace
}  // namespace vx
