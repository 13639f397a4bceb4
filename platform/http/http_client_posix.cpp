// The only translation unit of the POSIX HTTP client that sees Asio and Beast (they are slow to
// compile): one exchange per connection, HTTP/1.1, TLS through OpenSSL.
#include <netdb.h>

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/zlib/inflate_stream.hpp>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <system_error>
#include <utility>  // Boost 1.74 Asio uses std::exchange without including it
#include <vector>

#include "platform/detached_thread.h"
#include "platform/http/http_client.h"
#include "platform/http/http_tls_posix.h"
#include "platform/http/http_transport.h"
#include "platform/http/tls_library_posix.h"
#include "platform/http/url.h"
#include "platform/text.h"

namespace vx {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using beast::error_code;

constexpr std::size_t kHeadLimit = 256 * 1024;

// Where one exchange connects and what its request line and Host header say.
struct Endpoint {
  bool tls = false;
  std::string host;  // without brackets
  unsigned short port = 0;
  std::string authority;  // host[:port] as the Host header and CONNECT carry it
  std::string target;     // path and query exactly as the URL holds them, fragment dropped
};

std::optional<unsigned short> parsePort(const std::string& s) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<unsigned short>(value);
}

std::optional<Endpoint> endpointOf(const std::string& url) {
  UrlParts u;
  if (!splitUrl(url, u) || (u.scheme != "http" && u.scheme != "https") || u.host.empty())
    return std::nullopt;
  Endpoint e;
  e.tls = u.scheme == "https";
  e.host = u.host;
  auto port = parsePort(effectivePort(u));
  if (!port) return std::nullopt;
  e.port = *port;
  e.authority = u.host.find(':') == std::string::npos ? u.host : "[" + u.host + "]";
  if (!u.port.empty() && *port != (e.tls ? 443 : 80)) e.authority += ":" + u.port;
  std::size_t start = url.find("://") + 3;
  std::size_t end = url.find_first_of("/?#", start);
  e.target = end == std::string::npos ? "" : url.substr(end, url.find('#', end) - end);
  if (e.target.empty() || e.target.front() == '?') e.target.insert(0, "/");
  return e;
}

// The addresses of host from the system's resolver. The lookup runs on a thread of its own so
// that a resolver that hangs cannot hold the exchange past its deadline; a late answer is
// dropped.
std::vector<tcp::endpoint> resolve(const std::string& host, unsigned short port,
                                   HttpDeadline deadline) {
  error_code ec;
  auto literal = asio::ip::make_address(host, ec);
  if (!ec) return {tcp::endpoint(literal, port)};
  struct Lookup {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::vector<tcp::endpoint> found;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    startDetached([lookup, host, port] {
      std::vector<tcp::endpoint> found;
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* list = nullptr;
      if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
        for (addrinfo* a = list; a; a = a->ai_next) {
          if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
          tcp::endpoint ep;
          if (a->ai_addrlen > ep.capacity()) continue;
          std::memcpy(ep.data(), a->ai_addr, a->ai_addrlen);
          ep.resize(a->ai_addrlen);
          ep.port(port);
          found.push_back(ep);
        }
        ::freeaddrinfo(list);
      }
      std::lock_guard<std::mutex> lock(lookup->mu);
      lookup->found = std::move(found);
      lookup->done = true;
      lookup->cv.notify_all();
    });
  } catch (const std::system_error&) {
    return {};
  }
  std::unique_lock<std::mutex> lock(lookup->mu);
  if (!lookup->cv.wait_until(lock, deadline, [&] { return lookup->done; })) return {};
  return std::move(lookup->found);
}

// The verifying TLS client context, made when the first https request needs it, so that a
// process that speaks only plain HTTP never loads or initialises OpenSSL's TLS library. Null when
// it cannot be made; every https request then fails.
class TlsTrust {
 public:
  std::shared_ptr<ssl::context> context() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!ctx_) ctx_ = make(trustFile_);
    return ctx_;
  }
  void useFile(std::string pemFile) {
    std::lock_guard<std::mutex> lock(mu_);
    trustFile_ = std::move(pemFile);
    ctx_.reset();
  }

 private:
  static std::shared_ptr<ssl::context> make(const std::string& trustFile) {
    if (!loadTlsLibrary()) return nullptr;
    try {
      auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
      if (trustFile.empty())
        ctx->set_default_verify_paths();
      else
        ctx->load_verify_file(trustFile);
      ctx->set_verify_mode(ssl::verify_peer);
      if (::SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION) != 1)
        return nullptr;
      return ctx;
    } catch (const std::exception&) {
      return nullptr;
    }
  }

  std::mutex mu_;
  std::string trustFile_;
  std::shared_ptr<ssl::context> ctx_;
};

TlsTrust& tlsTrust() {
  static TlsTrust* trust = new TlsTrust();  // lives for the whole process
  return *trust;
}

// Runs one asynchronous operation on ioc to its end and gives its result. The streams carry
// the exchange's deadline, so every operation ends by then.
template <class Start>
error_code runOp(asio::io_context& ioc, Start&& start) {
  error_code result = asio::error::would_block;
  start([&result](error_code ec, auto&&...) { result = ec; });
  ioc.restart();
  ioc.run();
  return result;
}

// Undoes a gzip or deflate Content-Encoding as the body streams in, up to a cap.
class Decoder {
 public:
  explicit Decoder(bool gzip) : gzip_(gzip) {}

  // Appends what in decodes to out, stopping at cap bytes; false on malformed input or when
  // the cap is reached (the rest is not wanted).
  bool feed(const char* data, std::size_t size, std::string& out, std::size_t cap) {
    if (!started_) {
      pending_.append(data, size);
      std::size_t skip = 0;
      auto state = gzip_ ? gzipHeader(skip) : zlibHeader(skip);
      if (state == Head::more) return true;
      if (state == Head::bad) return false;
      started_ = true;
      std::string rest = pending_.substr(skip);
      pending_.clear();
      return inflate(rest.data(), rest.size(), out, cap);
    }
    return inflate(data, size, out, cap);
  }

 private:
  enum class Head { more, bad, done };

  bool inflate(const char* data, std::size_t size, std::string& out, std::size_t cap) {
    if (ended_) return true;  // a trailer (checksum, length) follows the compressed data
    beast::zlib::z_params zs;
    zs.next_in = data;
    zs.avail_in = size;
    std::array<char, 16384> chunk;
    while (out.size() < cap) {
      zs.next_out = chunk.data();
      zs.avail_out = std::min(chunk.size(), cap - out.size());
      error_code ec;
      stream_.write(zs, beast::zlib::Flush::sync, ec);
      out.append(chunk.data(), zs.next_out ? static_cast<char*>(zs.next_out) - chunk.data() : 0);
      if (ec == beast::zlib::error::end_of_stream) {
        ended_ = true;
        return out.size() < cap;
      }
      if (ec == beast::zlib::error::need_buffers || (!ec && zs.avail_in == 0 && zs.avail_out != 0))
        return out.size() < cap;
      if (ec) return false;
    }
    return false;
  }

  // RFC 1952: ID1 ID2 CM FLG MTIME(4) XFL OS, then the optional fields FLG announces.
  Head gzipHeader(std::size_t& skip) const {
    const auto* p = reinterpret_cast<const unsigned char*>(pending_.data());
    std::size_t n = pending_.size();
    if (n < 10) return Head::more;
    if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8) return Head::bad;
    unsigned flags = p[3];
    std::size_t pos = 10;
    if (flags & 4) {  // FEXTRA
      if (n < pos + 2) return Head::more;
      pos += 2 + (p[pos] | (p[pos + 1] << 8));
    }
    for (unsigned bit : {8u, 16u}) {  // FNAME, FCOMMENT: zero-terminated
      if (!(flags & bit)) continue;
      while (pos < n && p[pos] != 0) ++pos;
      if (pos >= n) return Head::more;
      ++pos;
    }
    if (flags & 2) pos += 2;  // FHCRC
    if (n < pos) return Head::more;
    skip = pos;
    return Head::done;
  }

  // RFC 1950 says "deflate" carries a two-byte zlib header; some servers send the raw data.
  Head zlibHeader(std::size_t& skip) const {
    if (pending_.size() < 2) return Head::more;
    auto b0 = static_cast<unsigned char>(pending_[0]);
    auto b1 = static_cast<unsigned char>(pending_[1]);
    bool wrapped = (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
    if (wrapped && (b1 & 0x20)) return Head::bad;  // a preset dictionary: never used on the web
    skip = wrapped ? 2 : 0;
    return Head::done;
  }

  bool gzip_;
  bool started_ = false;
  bool ended_ = false;
  std::string pending_;
  beast::zlib::inflate_stream stream_;
};

// The request as it goes on the wire: the caller's headers in order, and only Host,
// Content-Length and Accept-Encoding added (each unless the caller gave it).
std::string requestHead(const HttpClientRequest& req, const Endpoint& e, bool absoluteForm,
                        bool sendLength) {
  bool hasHost = false, hasLength = false, hasEncoding = false;
  for (const auto& [name, value] : req.headers) {
    hasHost |= equalsIgnoreAsciiCase(name, "Host");
    hasLength |= equalsIgnoreAsciiCase(name, "Content-Length");
    hasEncoding |= equalsIgnoreAsciiCase(name, "Accept-Encoding");
  }
  std::string head = req.method + " ";
  head += absoluteForm ? req.url.substr(0, req.url.find('#')) : e.target;
  head += " HTTP/1.1\r\n";
  if (!hasHost) head += "Host: " + e.authority + "\r\n";
  for (const auto& [name, value] : req.headers) head += name + ": " + value + "\r\n";
  if (sendLength && !hasLength)
    head += "Content-Length: " + std::to_string(req.body ? req.body->size() : 0) + "\r\n";
  if (!hasEncoding) head += "Accept-Encoding: gzip, deflate\r\n";
  head += "\r\n";
  return head;
}

// One exchange on a connected stream (plain or TLS) whose lowest layer carries the deadline.
template <class Stream>
HttpHop exchangeOn(asio::io_context& ioc, Stream& stream, const HttpClientRequest& req,
                   const Endpoint& e, bool viaProxy, std::size_t maxBody) {
  HttpHop hop;
  bool hasBody = req.body && !req.body->empty();
  std::string head = requestHead(req, e, viaProxy && !e.tls, hasBody || req.method == "POST");
  std::array<asio::const_buffer, 2> out = {
      asio::buffer(head), hasBody ? asio::buffer(*req.body) : asio::const_buffer()};
  if (runOp(ioc, [&](auto h) { asio::async_write(stream, out, std::move(h)); })) return hop;

  beast::flat_buffer buf;
  std::optional<http::response_parser<http::buffer_body>> parser;
  for (;;) {  // interim 1xx answers come before the real one
    parser.emplace();
    parser->header_limit(kHeadLimit);
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (req.method == "HEAD") parser->skip(true);
    if (runOp(ioc, [&](auto h) { http::async_read_header(stream, buf, *parser, std::move(h)); }))
      return hop;
    unsigned status = parser->get().result_int();
    if (status >= 200 || status == 101) break;
  }
  const auto& res = parser->get();
  hop.status = static_cast<int>(res.result_int());
  if (auto it = res.find(http::field::location); it != res.end())
    hop.location = std::string(it->value());
  std::optional<Decoder> decoder;
  auto codingField = res[http::field::content_encoding];
  std::string_view coding(codingField.data(), codingField.size());
  if (equalsIgnoreAsciiCase(coding, "gzip") || equalsIgnoreAsciiCase(coding, "x-gzip"))
    decoder.emplace(true);
  else if (equalsIgnoreAsciiCase(coding, "deflate"))
    decoder.emplace(false);

  std::array<char, 16384> chunk;
  while (!parser->is_done() && hop.body.size() < maxBody) {
    auto& body = parser->get().body();
    body.data = chunk.data();
    std::size_t offered =
        decoder ? chunk.size() : std::min(chunk.size(), maxBody - hop.body.size());
    body.size = offered;
    error_code ec =
        runOp(ioc, [&](auto h) { http::async_read(stream, buf, *parser, std::move(h)); });
    std::size_t got = offered - body.size;
    if (decoder && !decoder->feed(chunk.data(), got, hop.body, maxBody)) break;
    if (!decoder) hop.body.append(chunk.data(), got);
    if (ec && ec != http::error::need_buffer) break;  // what arrived is kept
  }
  return hop;
}

// Opens a tunnel through an HTTP proxy to e with CONNECT; true when the proxy agreed.
bool tunnel(asio::io_context& ioc, beast::tcp_stream& stream, const Endpoint& e) {
  std::string head = "CONNECT " + e.authority + " HTTP/1.1\r\nHost: " + e.authority + "\r\n\r\n";
  if (runOp(ioc, [&](auto h) { asio::async_write(stream, asio::buffer(head), std::move(h)); }))
    return false;
  beast::flat_buffer buf;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // a 2xx answer to CONNECT has no body: the tunnel follows
  if (runOp(ioc, [&](auto h) { http::async_read_header(stream, buf, parser, std::move(h)); }))
    return false;
  return parser.get().result_int() / 100 == 2 && buf.size() == 0;
}

}  // namespace

void useHttpTrustFile(std::string pemFile) { tlsTrust().useFile(std::move(pemFile)); }

HttpHop httpExchange(const HttpClientRequest& req, HttpDeadline deadline, std::size_t maxBody) {
  HttpHop failed;
  auto target = endpointOf(req.url);
  if (!target || std::chrono::steady_clock::now() >= deadline) return failed;
  // A proxy from the environment: plain requests go to it in absolute form, secure ones
  // through a CONNECT tunnel. Only plain-HTTP proxies are spoken to.
  std::optional<Endpoint> proxy;
  if (std::string p = proxyFromEnv(req.url); !p.empty()) {
    proxy = endpointOf(p);
    if (!proxy || proxy->tls) return failed;
  }
  const Endpoint& hop = proxy ? *proxy : *target;
  std::shared_ptr<ssl::context> tls;
  if (target->tls && !(tls = tlsTrust().context())) return failed;

  try {
    auto addresses = resolve(hop.host, hop.port, deadline);
    if (addresses.empty()) return failed;
    asio::io_context ioc(1);
    beast::tcp_stream tcpStream(ioc);
    tcpStream.expires_at(deadline);  // covers every operation below, TLS included
    if (runOp(ioc, [&](auto h) { tcpStream.async_connect(addresses, std::move(h)); }))
      return failed;
    if (proxy && target->tls && !tunnel(ioc, tcpStream, *target)) return failed;
    if (!target->tls) return exchangeOn(ioc, tcpStream, req, *target, proxy.has_value(), maxBody);

    beast::ssl_stream<beast::tcp_stream> tlsStream(std::move(tcpStream), *tls);
    tlsStream.next_layer().expires_at(deadline);
    error_code notLiteral;
    asio::ip::make_address(target->host, notLiteral);
    // SNI names a host only; an address literal is checked against the certificate's IPs.
    if (notLiteral && !::SSL_set_tlsext_host_name(tlsStream.native_handle(), target->host.c_str()))
      return failed;
    tlsStream.set_verify_callback(ssl::host_name_verification(target->host));
    if (runOp(ioc,
              [&](auto h) { tlsStream.async_handshake(ssl::stream_base::client, std::move(h)); }))
      return failed;
    return exchangeOn(ioc, tlsStream, req, *target, false, maxBody);
  } catch (const std::exception&) {
    return failed;  // no memory or no socket: like no answer
  }
}

}  // namespace vx
