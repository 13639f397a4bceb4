#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/http_client.h"
#include "platform/utf16_win.h"

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET handle) : h(handle) {}
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

// The process's one session: WinHTTP pools connections per session, so every request shares
// them. Proxies are chosen per request from the environment, so the session itself uses none.
HINTERNET sharedSession() {
  static HINTERNET session = [] {
    // No agent string: the caller's User-Agent header is the only one sent.
    HINTERNET s = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (!s) return s;
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
    WinHttpSetOption(s, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    DWORD maxRedirects = 10;
    WinHttpSetOption(s, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &maxRedirects,
                     sizeof maxRedirects);
    // Both are newer than some WinHTTP versions; where refused, the request goes on without.
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
    WinHttpSetOption(s, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
    DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;
    WinHttpSetOption(s, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    return s;
  }();  // lives for the whole process
  return session;
}

// Closes the request handle when the overall deadline passes, which makes the blocked WinHTTP
// call return with an error: WinHTTP has only per-phase time-outs of its own.
class Deadline {
 public:
  Deadline(HINTERNET request, Clock::time_point at) : request_(request), at_(at) {
    thread_ = std::thread([this] { run(); });
  }
  ~Deadline() {
    finish();
    thread_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // Stops the timer. True when it had already closed the handle, which the caller must then
  // leave alone.
  bool finish() {
    bool closed;
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
      closed = closed_;
    }
    cv_.notify_all();
    return closed;
  }
  // True once the handle was closed for the deadline; the caller must not touch it again.
  bool expired() {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }
  // Milliseconds left, at least 1, for WinHTTP's per-phase time-outs.
  int remainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now());
    return static_cast<int>(std::max<long long>(1, left.count()));
  }

 private:
  void run() {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (cv_.wait_until(lock, at_, [this] { return done_; })) return;
      closed_ = true;
    }
    // Outside the lock: closing may wait for the blocked call, which then checks expired().
    WinHttpCloseHandle(request_);
  }

  HINTERNET request_;
  Clock::time_point at_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool closed_ = false;
  std::thread thread_;
};

void setTimeouts(HINTERNET request, int ms) {
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  DWORD v = static_cast<DWORD>(ms);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
}

bool configureRequest(HINTERNET request, const HttpClientRequest& req, const std::string& url) {
  DWORD noCookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
  std::string proxy = proxyFromEnv(url);
  if (!proxy.empty()) {
    std::wstring server = widen(proxy.substr(proxy.find("://") + 3));
    if (auto slash = server.find(L'/'); slash != std::wstring::npos) server.resize(slash);
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = server.data();
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
  }
  for (const auto& [name, value] : req.headers) {
    std::wstring line = widen(name + ": " + value);
    if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return false;
  }
  return true;
}

// Reads the body into out until the end, the cap, an error or the deadline. Each read takes
// only what has arrived, so a body that trickles in still ends at the deadline.
void readBody(HINTERNET request, Deadline& deadline, std::size_t maxBody, std::string& out) {
  char buf[64 * 1024];
  while (out.size() < maxBody) {
    setTimeouts(request, deadline.remainingMs());
    DWORD avail = 0;
    if (deadline.expired() || !WinHttpQueryDataAvailable(request, &avail) || avail == 0 ||
        deadline.expired())
      return;
    DWORD want =
        static_cast<DWORD>(std::min<std::size_t>({sizeof buf, maxBody - out.size(), avail}));
    DWORD got = 0;
    if (!WinHttpReadData(request, buf, want, &got) || got == 0) return;
    out.append(buf, got);
  }
}

}  // namespace

HttpClientResponse httpSend(const HttpClientRequest& req, std::chrono::milliseconds timeout,
                            std::size_t maxBody) {
  HttpClientResponse res;
  auto deadlineAt = Clock::now() + timeout;
  std::optional<std::string> wire = wireUrl(req.url);
  if (!wire || !validHttpHeaders(req.headers)) return res;
  std::wstring url = widen(*wire);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!validHttpMethod(req.method) || !sharedSession() ||
      !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
      parts.dwHostNameLength == 0)
    return res;
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";

  InternetHandle connection(WinHttpConnect(sharedSession(), host.c_str(), parts.nPort, 0));
  if (!connection.h) return res;
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  HINTERNET request =
      WinHttpOpenRequest(connection.h, widen(req.method).c_str(), object.c_str(), nullptr,
                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!request) return res;
  if (!configureRequest(request, req, *wire)) {
    WinHttpCloseHandle(request);
    return res;
  }
  {
    Deadline deadline(request, deadlineAt);
    setTimeouts(request, deadline.remainingMs());
    bool hasBody = req.body && !req.body->empty();
    void* data = hasBody ? const_cast<char*>(req.body->data()) : WINHTTP_NO_REQUEST_DATA;
    DWORD len = hasBody ? static_cast<DWORD>(req.body->size()) : 0;
    bool sent = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, len, len, 0);
    if (sent && !deadline.expired()) setTimeouts(request, deadline.remainingMs());
    if (sent && !deadline.expired() && WinHttpReceiveResponse(request, nullptr) &&
        !deadline.expired()) {
      DWORD code = 0, size = sizeof code;
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        res.status = static_cast<int>(code);
        readBody(request, deadline, maxBody, res.body);
      }
    }
    if (deadline.finish()) request = nullptr;  // already closed by the deadline
  }
  if (request) WinHttpCloseHandle(request);
  return res;
}

}  // namespace vx
