#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "platform/http_client.h"
#include "platform/http_transport.h"
#include "platform/text.h"

namespace vx {

namespace {

// libcurl and the dozens of libraries it pulls in (TLS, Kerberos, LDAP, SSH, HTTP/2, ...) are
// loaded with the first request, not at start: a client that has not talked to the service yet
// does not hold them in memory.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_share_init) shareInit = nullptr;
  decltype(&curl_share_setopt) shareSetopt = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;

  // False when the library or one of these functions is missing; every request then fails.
  bool load() {
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      ok &= fn != nullptr;
    };
    bind(globalInit, "curl_global_init");
    bind(shareInit, "curl_share_init");
    bind(shareSetopt, "curl_share_setopt");
    bind(easyInit, "curl_easy_init");
    bind(easySetopt, "curl_easy_setopt");
    bind(easyPerform, "curl_easy_perform");
    bind(easyCleanup, "curl_easy_cleanup");
    bind(slistAppend, "curl_slist_append");
    bind(slistFreeAll, "curl_slist_free_all");
    return ok;  // the library stays loaded for the rest of the process
  }
};

// The process's shared client: one connection cache and DNS cache for every request, so
// connections are reused across threads the way one client object would reuse them.
class SharedClient {
 public:
  SharedClient() {
    if (!curl_.load()) return;
    curl_.globalInit(CURL_GLOBAL_DEFAULT);
    share_ = curl_.shareInit();
    if (!share_) return;
    curl_.shareSetopt(share_, CURLSHOPT_LOCKFUNC, &SharedClient::lock);
    curl_.shareSetopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedClient::unlock);
    curl_.shareSetopt(share_, CURLSHOPT_USERDATA, this);
    curl_.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_.shareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Lives for the whole process; connections are closed by the system at exit. Null when
  // libcurl could not be loaded.
  CURLSH* share() const { return share_; }
  const Curl& curl() const { return curl_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedClient*>(self)->mu_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedClient*>(self)->mu_[slot(data)].unlock();
  }
  static std::size_t slot(curl_lock_data data) {
    return static_cast<std::size_t>(data) % std::tuple_size_v<decltype(mu_)>;
  }

  Curl curl_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mu_;
};

SharedClient& sharedClient() {
  static SharedClient* client = new SharedClient();  // never destroyed: see share()
  return *client;
}

struct EasyDeleter {
  decltype(&curl_easy_cleanup) cleanup;
  void operator()(CURL* h) const { cleanup(h); }
};
struct ListDeleter {
  decltype(&curl_slist_free_all) freeAll;
  void operator()(curl_slist* l) const { freeAll(l); }
};

// What arrives while curl runs: the body of the current response, its Location and whether
// its head is complete. A new status line (an interim 1xx) starts over.
struct Transfer {
  std::size_t maxBody = 0;
  std::string body;
  std::string location;
  bool headDone = false;
  long headStatus = 0;
};

// The value of a "Location:" header line, without the surrounding white space and line end.
std::optional<std::string_view> locationValue(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (!equalsIgnoreAsciiCase(line.substr(0, kName.size()), kName)) return std::nullopt;
  std::string_view v = line.substr(kName.size());
  v = v.substr(0, v.find_last_not_of(" \t\r\n") + 1);  // the line end, and blanks before it
  return trimSpaceAndTab(v);
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    t->headDone = false;
    t->body.clear();
    t->location.clear();
    auto sp = line.find(' ');
    t->headStatus =
        sp == std::string_view::npos ? 0 : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (line == "\r\n" || line == "\n") {
    t->headDone = t->headStatus >= 200;
  } else if (auto v = locationValue(line)) {
    t->location = std::string(*v);
  }
  return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * n;
  std::size_t room = t->maxBody - t->body.size();
  if (len > room) {
    t->body.append(data, room);
    return CURL_WRITEFUNC_ERROR;  // stop reading: the rest is dropped
  }
  t->body.append(data, len);
  return len;
}

// Headers as given, and blank overrides for the ones curl would add on its own.
curl_slist* buildHeaders(const Curl& cu, const HttpClientRequest& req) {
  curl_slist* list = nullptr;
  bool hasAccept = false, hasType = false;
  for (const auto& [name, value] : req.headers) {
    std::string line = name + ": " + value;
    list = cu.slistAppend(list, line.c_str());
    hasAccept |= equalsIgnoreAsciiCase(name, "Accept");
    hasType |= equalsIgnoreAsciiCase(name, "Content-Type");
  }
  if (!hasAccept) list = cu.slistAppend(list, "Accept:");
  if (!hasType) list = cu.slistAppend(list, "Content-Type:");
  list = cu.slistAppend(list, "Expect:");
  return list;
}

void setMethodAndBody(const Curl& cu, CURL* h, const HttpClientRequest& req) {
  bool hasBody = req.body && !req.body->empty();
  const char* verb = "GET";
  if (hasBody || req.method == "POST") {
    verb = "POST";
    cu.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                  static_cast<curl_off_t>(hasBody ? req.body->size() : 0));
    cu.easySetopt(h, CURLOPT_POSTFIELDS, hasBody ? req.body->data() : "");
  } else if (req.method == "HEAD") {
    verb = "HEAD";
    cu.easySetopt(h, CURLOPT_NOBODY, 1L);
  } else {
    cu.easySetopt(h, CURLOPT_HTTPGET, 1L);
  }
  if (req.method != verb) cu.easySetopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
}

}  // namespace

HttpHop httpExchange(const HttpClientRequest& req, HttpDeadline deadline, std::size_t maxBody) {
  HttpHop res;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const SharedClient& client = sharedClient();
  CURLSH* share = client.share();
  if (!share || left.count() <= 0) return res;
  const Curl& cu = client.curl();
  std::unique_ptr<CURL, EasyDeleter> h(cu.easyInit(), EasyDeleter{cu.easyCleanup});
  if (!h) return res;
  std::unique_ptr<curl_slist, ListDeleter> headers(buildHeaders(cu, req),
                                                   ListDeleter{cu.slistFreeAll});
  std::string proxy = proxyFromEnv(req.url);
  Transfer t;
  t.maxBody = maxBody;

  CURL* c = h.get();
  cu.easySetopt(c, CURLOPT_SHARE, share);
  cu.easySetopt(c, CURLOPT_URL, req.url.c_str());
  cu.easySetopt(c, CURLOPT_PATH_AS_IS, 1L);  // the path goes out as given, dot segments too
  cu.easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  cu.easySetopt(c, CURLOPT_HTTPHEADER, headers.get());
  setMethodAndBody(cu, c, req);
  cu.easySetopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  cu.easySetopt(c, CURLOPT_NOSIGNAL, 1L);
  // Redirects are followed by the caller, which decides what the next request may carry.
  cu.easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  cu.easySetopt(c, CURLOPT_ACCEPT_ENCODING, "");
  cu.easySetopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  cu.easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  cu.easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  cu.easySetopt(c, CURLOPT_PROXY, proxy.c_str());  // "" also ignores curl's own env lookup
  cu.easySetopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
  cu.easySetopt(c, CURLOPT_HEADERDATA, &t);
  cu.easySetopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  cu.easySetopt(c, CURLOPT_WRITEDATA, &t);

  cu.easyPerform(c);  // a failure after the head keeps the status and what arrived
  if (!t.headDone) return res;
  res.status = static_cast<int>(t.headStatus);
  res.body = std::move(t.body);
  res.location = std::move(t.location);
  return res;
}

}  // namespace vx
