#include <array>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/http_client.h"
#include "platform/http_transport.h"

namespace vx {

namespace {

// The process's shared client: one connection cache and DNS cache for every request, so
// connections are reused across threads the way one client object would reuse them.
class SharedClient {
 public:
  SharedClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedClient::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedClient::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Lives for the whole process; connections are closed by the system at exit.
  CURLSH* share() const { return share_; }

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

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mu_;
};

SharedClient& sharedClient() {
  static SharedClient* client = new SharedClient();  // never destroyed: see share()
  return *client;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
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
  if (line.size() < kName.size() || !curl_strnequal(line.data(), kName.data(), kName.size()))
    return std::nullopt;
  std::string_view v = line.substr(kName.size());
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() &&
         (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
    v.remove_suffix(1);
  return v;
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
curl_slist* buildHeaders(const HttpClientRequest& req) {
  curl_slist* list = nullptr;
  bool hasAccept = false, hasType = false;
  for (const auto& [name, value] : req.headers) {
    std::string line = name + ": " + value;
    list = curl_slist_append(list, line.c_str());
    hasAccept |= curl_strequal(name.c_str(), "Accept") != 0;
    hasType |= curl_strequal(name.c_str(), "Content-Type") != 0;
  }
  if (!hasAccept) list = curl_slist_append(list, "Accept:");
  if (!hasType) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Expect:");
  return list;
}

void setMethodAndBody(CURL* h, const HttpClientRequest& req) {
  bool hasBody = req.body && !req.body->empty();
  const char* verb = "GET";
  if (hasBody || req.method == "POST") {
    verb = "POST";
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hasBody ? req.body->size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, hasBody ? req.body->data() : "");
  } else if (req.method == "HEAD") {
    verb = "HEAD";
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  if (req.method != verb) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
}

}  // namespace

HttpHop httpExchange(const HttpClientRequest& req, HttpDeadline deadline, std::size_t maxBody) {
  HttpHop res;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  CURLSH* share = sharedClient().share();
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h || !share || left.count() <= 0) return res;
  std::unique_ptr<curl_slist, ListDeleter> headers(buildHeaders(req));
  std::string proxy = proxyFromEnv(req.url);
  Transfer t;
  t.maxBody = maxBody;

  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_SHARE, share);
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);  // the path goes out as given, dot segments too
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  setMethodAndBody(c, req);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Redirects are followed by the caller, which decides what the next request may carry.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());  // "" also ignores curl's own env lookup
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  curl_easy_perform(c);  // a failure after the head keeps the status and what arrived
  if (!t.headDone) return res;
  res.status = static_cast<int>(t.headStatus);
  res.body = std::move(t.body);
  res.location = std::move(t.location);
  return res;
}

}  // namespace vx
