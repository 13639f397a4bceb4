#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/http/http_client.h"
#include "platform/http/http_transport.h"
#include "platform/scoped_handle.h"
#include "platform/utf16_win.h"

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

// A WinHTTP session, connection or request handle.
struct InternetHandleTraits {
  using Handle = HINTERNET;
  static Handle none() { return nullptr; }
  static bool valid(Handle h) { return h != nullptr; }
  static void close(Handle h) { WinHttpCloseHandle(h); }
};
using InternetHandle = vx::ScopedHandle<InternetHandleTraits>;

// The process's one session: WinHTTP pools connections per session, so every request shares
// them. Proxies are chosen per request from the environment, so the session itself uses none.
HINTERNET sharedSession() {
  static HINTERNET session = [] {
    // No agent string: the caller's User-Agent header is the only one sent. Asynchronous, so
    // that a request can be cancelled at its deadline (see Exchange).
    HINTERNET s = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!s) return s;
    // Redirects are followed by the caller, which decides what the next request may carry:
    // WinHTTP would resend every added header, the session's Authorization included, to
    // wherever the redirect points.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(s, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    // Both are newer than some WinHTTP versions; where refused, the request goes on without.
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
    WinHttpSetOption(s, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);
    DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;
    WinHttpSetOption(s, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    return s;
  }();  // lives for the whole process
  return session;
}

// One exchange's state, shared by the caller and WinHTTP's status callback. The session is
// asynchronous: every call on the request returns at once and its completion arrives through
// the callback, so the caller can wait with its own deadline and, when that passes, close the
// request handle while no call of its own is running on it. Closing cancels the pending
// operation; WinHTTP may still finish it on its own thread, so the buffer it reads into lives
// here, and the state is freed only when both the caller and the handle are done with it.
class Exchange {
 public:
  static constexpr DWORD kBufferSize = 64 * 1024;

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  void retain() { refs_.fetch_add(1); }
  void release() {
    if (refs_.fetch_sub(1) == 1) delete this;
  }

  // Arms the wait for the next operation; call before starting it.
  void begin() {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = false;
    ok_ = false;
    count_ = 0;
  }
  // Waits for the started operation until at. True when it completed without error; count()
  // then holds the bytes that are available (or were read).
  bool wait(Clock::time_point at) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_until(lock, at, [this] { return done_; }) && ok_;
  }
  DWORD count() {
    std::lock_guard<std::mutex> lock(mu_);
    return count_;
  }
  char* buffer() { return buffer_; }
  // The request body, kept here for the same reason as the read buffer: WinHTTP may still be
  // sending it after a cancel.
  std::string body;

  static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                DWORD length) {
    auto* self = reinterpret_cast<Exchange*>(context);
    if (!self) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
      self->release();  // the handle's reference: nothing more comes for it
      return;
    }
    bool ok = true;
    DWORD count = 0;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        count = *static_cast<DWORD*>(info);
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        count = length;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        ok = false;
        break;
      default:
        return;  // not the end of an operation
    }
    {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->done_ = true;
      self->ok_ = ok;
      self->count_ = count;
    }
    self->cv_.notify_all();
  }

 private:
  ~Exchange() = default;

  std::atomic<int> refs_{1};
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool ok_ = false;
  DWORD count_ = 0;
  char buffer_[kBufferSize];
};

// Milliseconds left until at, at least 1, for WinHTTP's per-phase time-outs.
int remainingMs(Clock::time_point at) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now());
  return static_cast<int>(std::max<long long>(1, left.count()));
}

void setTimeouts(HINTERNET request, int ms) {
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  DWORD v = static_cast<DWORD>(ms);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
}

bool configureRequest(HINTERNET request, const HttpClientRequest& req, const std::string& url) {
  DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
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

// Runs one asynchronous operation: start() begins it, then the completion is awaited until
// the deadline. False when it could not start, failed, or ran out of time.
template <typename Start>
bool step(Exchange& ex, HINTERNET request, Clock::time_point deadline, Start start) {
  if (Clock::now() >= deadline) return false;
  setTimeouts(request, remainingMs(deadline));
  ex.begin();
  return start() && ex.wait(deadline);
}

// Reads the body into out until the end, the cap, an error or the deadline. Each read takes
// only what has arrived, so a body that trickles in still ends at the deadline.
void readBody(HINTERNET request, Exchange& ex, Clock::time_point deadline, std::size_t maxBody,
              std::string& out) {
  while (out.size() < maxBody) {
    if (!step(ex, request, deadline, [&] { return WinHttpQueryDataAvailable(request, nullptr); }))
      return;
    DWORD avail = ex.count();
    if (avail == 0) return;
    DWORD want = static_cast<DWORD>(
        std::min<std::size_t>({Exchange::kBufferSize, maxBody - out.size(), avail}));
    if (!step(ex, request, deadline,
              [&] { return WinHttpReadData(request, ex.buffer(), want, nullptr); }))
      return;
    DWORD got = ex.count();
    if (got == 0) return;
    out.append(ex.buffer(), got);
  }
}

// The response's Location header, "" when it has none.
std::string location(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return "";
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                           value.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return "";
  value.resize(size / sizeof(wchar_t));
  return narrow(value);
}

}  // namespace

HttpHop httpExchange(const HttpClientRequest& req, HttpDeadline deadlineAt, std::size_t maxBody) {
  HttpHop res;
  std::wstring url = widen(req.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!sharedSession() ||
      !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
      parts.dwHostNameLength == 0)
    return res;
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";

  InternetHandle connection(WinHttpConnect(sharedSession(), host.c_str(), parts.nPort, 0));
  if (!connection.valid()) return res;
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  // Closed by hand below, before the exchange is let go of; the scope covers the early return.
  InternetHandle requestHandle(WinHttpOpenRequest(connection.get(), widen(req.method).c_str(),
                                                  object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                  WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!requestHandle.valid()) return res;
  HINTERNET request = requestHandle.get();
  auto* ex = new Exchange;
  auto context = reinterpret_cast<DWORD_PTR>(ex);
  ex->retain();  // the handle's reference, given back when WinHTTP reports it closing
  if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      WinHttpSetStatusCallback(
          request, &Exchange::onStatus,
          WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
          0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    ex->release();  // no callback will ever give it back
    requestHandle.reset();
    ex->release();
    return res;
  }
  if (configureRequest(request, req, req.url)) {
    if (req.body) ex->body = *req.body;
    void* data = ex->body.empty() ? WINHTTP_NO_REQUEST_DATA : ex->body.data();
    DWORD len = static_cast<DWORD>(ex->body.size());
    bool sent = step(*ex, request, deadlineAt, [&] {
      return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, len, len, context);
    });
    if (sent &&
        step(*ex, request, deadlineAt, [&] { return WinHttpReceiveResponse(request, nullptr); })) {
      DWORD code = 0, size = sizeof code;
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        res.status = static_cast<int>(code);
        if (code >= 300 && code < 400) res.location = location(request);
        readBody(request, *ex, deadlineAt, maxBody, res.body);
      }
    }
  }
  // No call of ours runs on the handle now. Closing it cancels whatever operation is still
  // pending (the deadline passed), and the exchange stays alive until WinHTTP lets go of it.
  requestHandle.reset();
  ex->release();
  return res;
}

}  // namespace vx
