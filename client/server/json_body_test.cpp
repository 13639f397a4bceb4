/*
 * Checks decodeBody on pairs of body and limit: only the first value counts, trailing text is
 * ignored, and an empty, broken or limit-cut body gives null.
 */
#include "client/server/json_body.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(DecodeBody, FirstValueOfTheReadPartOnly) {
  struct Case {
    std::string body;
    // A limit of 6 cuts the seven-byte {"a":1} before its brace, which yields null.
    std::size_t limit;
    nlohmann::json want;
  } cases[] = {
      {R"({"a":1})", 100, {{"a", 1}}},
      {R"( {"a":1} {"b":2})", 100, {{"a", 1}}},
      {R"({"a":1}garbage)", 100, {{"a", 1}}},
      {R"({"a":1})", 6, nullptr},  // cut before the value ends
      {"", 100, nullptr},
      {"{nope", 100, nullptr},
      {"[1,2]", 100, {1, 2}},
  };
  for (const Case& c : cases) {
    HttpRequest req;
    req.body = c.body;
    EXPECT_EQ(decodeBody(req, c.limit), c.want) << c.body;
  }
}

}  // namespace
}  // namespace vx
