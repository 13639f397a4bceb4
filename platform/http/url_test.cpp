/*
 * Checks dot-segment removal, the resolution of references against a base URL and origin
 * comparison through tables of cases, each failure message naming the input that produced it.
 */
#include "platform/http/url.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Url, RemoveDotSegments) {
  struct Case {
    std::string in, out;
  };
  // The cases cover '..' above the root being clamped ('/../../etc' gives '/etc'), segments that
  // merely begin with dots staying intact, and the empty segment in '/a//../b' being what '..'
  // removes.
  for (const auto& c : std::vector<Case>{
           {"/a/b/c/./../../g", "/a/g"},
           {"mid/content=5/../6", "mid/6"},
           {"/api/../admin", "/admin"},
           {"/api/x/..", "/api/"},
           {"/api/.", "/api/"},
           {"/../../etc", "/etc"},
           {"/a/..b/.c/", "/a/..b/.c/"},
           {"/a//../b", "/a/b"},
           {"..", ""},
           {"", ""},
       })
    EXPECT_EQ(removeDotSegments(c.in), c.out) << c.in;
  // Linear in the length of the path: a hostile one of many segments is no burden.
  std::string many;
  // The 100,000 repetitions build a 500,000-byte path in which each '/x/..' pair cancels, so only
  // the root remains.
  for (int i = 0; i < 100'000; ++i) many += "/x/..";
  EXPECT_EQ(removeDotSegments(many), "/");
}

TEST(Url, ResolveReferencesAsABrowserWould) {
  const std::string base = "https://api.example.com:8443/v1/auth/login?x=1#top";
  struct Case {
    std::string ref;
    std::optional<std::string> out;
  };
  // The base carries a port, a query and a fragment, so each case shows which of them the
  // reference keeps: a path reference keeps the port and drops both, '?y=2' replaces only the
  // query, and '#frag' or an empty reference keeps the query while the fragment goes.
  for (const auto& c : std::vector<Case>{
           {"http://Other.ORG/p?q#f", "http://Other.ORG/p?q"},
           {"HTTPS://h", "https://h"},
           {"//cdn.example.com/a/../b", "https://cdn.example.com/b"},
           {"/api/final", "https://api.example.com:8443/api/final"},
           {"next?y=2", "https://api.example.com:8443/v1/auth/next?y=2"},
           {"../me", "https://api.example.com:8443/v1/me"},
           {"../../../../root", "https://api.example.com:8443/root"},
           {"?y=2", "https://api.example.com:8443/v1/auth/login?y=2"},
           {"#frag", "https://api.example.com:8443/v1/auth/login?x=1"},
           {"", "https://api.example.com:8443/v1/auth/login?x=1"},
           {"  /spaced\t", "https://api.example.com:8443/spaced"},
           {"mailto:a@b.c", std::nullopt},
           {"http://", std::nullopt},
       })
    EXPECT_EQ(resolveUrl(base, c.ref), c.out) << c.ref;
  // A base without a path acts as '/', so the relative 'a' lands at '/a'.
  EXPECT_EQ(resolveUrl("http://h", "a"), "http://h/a");
  EXPECT_EQ(resolveUrl("not a url", "/a"), std::nullopt);
}

TEST(Url, SameOriginComparesSchemeHostAndEffectivePort) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // Host case, an explicit default port and userinfo make no difference, while a host that merely
  // begins with the other ('h.io.evil.net') and an unparsable URL compare unequal.
  for (const auto& c : std::vector<Case>{
           {"https://h.io/a", "https://H.IO:443/b?c", true},
           {"http://h.io/", "http://h.io:80", true},
           {"http://user@h.io/", "http://h.io/", true},
           {"https://h.io/", "http://h.io/", false},
           {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
           {"http://127.0.0.1/", "http://127.0.0.2/", false},
           {"http://h.io/", "http://h.io.evil.net/", false},
           {"http://[::1]:5/", "http://[::1]:5/x", true},
           {"http://h.io/", "garbage", false},
       })
    EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vx
