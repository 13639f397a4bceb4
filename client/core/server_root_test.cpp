/*
 * Checks that the handler built by endpointTable answers only an exact name after the prefix, with
 * case and a trailing slash both mattering. Every other path, including the bare prefix, gets
 * status 404 with a fixed text.
 */
#include "client/core/server_root.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(EndpointTable, ExactNamesAfterThePrefixOnly) {
  Handler table = endpointTable(
      "/local/", {{"a", [](const HttpRequest&, HttpResponse& res) { res.body = "A"; }},
                  {"ab", [](const HttpRequest&, HttpResponse& res) { res.body = "AB"; }}});
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/local/a", "A"},
      {"/local/ab", "AB"},
      {"/local/", "404 page not found\n"},
      {"/local/a/", "404 page not found\n"},
      {"/local/A", "404 page not found\n"},
      {"/local/abc", "404 page not found\n"},
      {"/other/a", "404 page not found\n"},
  };
  for (const Case& c : cases) {
    HttpRequest req;
    req.path = c.path;
    HttpResponse res;
    table(req, res);
    EXPECT_EQ(res.body, c.body) << c.path;
    // The expected status follows from the expected body: the not-found text means 404, and
    // anything else means 200.
    EXPECT_EQ(res.status, std::string_view(c.body) == "404 page not found\n" ? 404 : 200) << c.path;
  }
}

}  // namespace
}  // namespace vx
