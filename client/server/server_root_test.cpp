#include "client/server/server_root.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

constexpr std::string_view kNotFound = "404 page not found\n";

Handler answer(std::string body) {
  return [body](const HttpRequest&, HttpResponse& res) { res.body = body; };
}

// Runs a route as the server does: quick first, full when quick declines. Returns the body and
// whether quick answered; a declining quick must leave the response as it was.
std::pair<std::string, bool> runRoute(const Route& route, std::string path) {
  HttpRequest req;
  req.path = std::move(path);
  HttpResponse res;
  bool quick = route.quick(req, res);
  if (!quick) {
    EXPECT_EQ(res.status, 200) << req.path;
    EXPECT_TRUE(res.body.empty() && res.headers.empty()) << req.path;
    route.full(req, res);
  }
  EXPECT_EQ(res.status, res.body == kNotFound ? 404 : 200) << req.path;
  return {res.body, quick};
}

TEST(EndpointTable, ExactNamesAfterThePrefixOnlyAndQuickOnlyWhereDeclared) {
  Route table =
      endpointTable("/local/", {{"a", quickRoute(answer("A"))},
                                {"ab", {answer("AB")}},
                                {"busy", {answer("BUSY"), [](const HttpRequest&, HttpResponse&) {
                                            return false;  // as a lock held elsewhere
                                          }}}});
  struct Case {
    const char* path;
    std::string_view body;
    bool quick;
  } cases[] = {
      {"/local/a", "A", true},         {"/local/ab", "AB", false},
      {"/local/busy", "BUSY", false},  {"/local/", kNotFound, true},
      {"/local/a/", kNotFound, true},  {"/local/A", kNotFound, true},
      {"/local/abc", kNotFound, true}, {"/other/a", kNotFound, true},
  };
  for (const Case& c : cases) {
    auto [body, quick] = runRoute(table, c.path);
    EXPECT_EQ(body, c.body) << c.path;
    EXPECT_EQ(quick, c.quick) << c.path;
    HttpRequest req;
    req.path = c.path;
    HttpResponse res;
    table.full(req, res);  // the full handler alone answers every path the same way
    EXPECT_EQ(res.body, c.body) << c.path;
  }
}

TEST(Routes, OnlyTheLocalEndpointsQuickOnesAreQuick) {
  UiTree ui({{"index.html", "<p>__GMOSVK__</p>"}, {"icon.png", "\x89PNG\r\n\x1a\n"}});
  Route local =
      endpointTable("/local/", {{"hb", quickRoute(answer("HB"))}, {"set", {answer("SET")}}});
  ClientContext ctx;
  Route route = routes(ctx, ui, answer("API"), local);
  struct Case {
    const char* path;
    std::string_view body;
    bool quick;
  } cases[] = {
      {"/local/hb", "HB", true},
      {"/local/set", "SET", false},
      {"/local/nope", kNotFound, true},
      {"/api/app/config", "API", false},
      {"/icon.png", "", false},  // a built-in file: sent from its bytes, body left empty
      {"/missing.css", kNotFound, false},
      // Not in clean form: the plain 404, never a quick endpoint reached by a detour.
      {"/icon.png/../local/hb", kNotFound, false},
      {"/api/../local/hb", kNotFound, false},
  };
  for (const Case& c : cases) {
    auto [body, quick] = runRoute(route, c.path);
    EXPECT_EQ(body, c.body) << c.path;
    EXPECT_EQ(quick, c.quick) << c.path;
  }
}

}  // namespace
}  // namespace vx
