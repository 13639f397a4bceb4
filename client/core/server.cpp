// The only translation unit of the client that includes Beast and Asio: they are heavy to
// compile, and the handlers see the server through http_types.h alone.
#include "client/core/server.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <thread>

#include "platform/socket_inherit.h"

namespace vx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// acceptContext only hosts the acceptor, since serve gives each connection an io_context of its
// own. port is atomic so port() can read it while listen stores it on another thread.
struct LocalServer::Impl {
  asio::io_context acceptContext;
  tcp::acceptor acceptor{acceptContext};
  std::atomic<int> port{0};
};

namespace {

// -1 marks a character that is not a hex digit, which decodePath treats as a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using BodyParser = http::request_parser<http::buffer_body>;

// Splits the request target into the decoded path and the raw query. False for a target that
// is not an absolute path or carries a broken escape.
bool fillTarget(HttpRequest& req) {
  std::string_view target = req.target;
  std::size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  // The query stays undecoded. Both "/a" and "/a?" leave it empty.
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  if (rawPath.empty() || rawPath.front() != '/') return false;
  return decodePath(rawPath, req.path);
}

// Reads the body into req.body, keeping at most kMaxBodyRead bytes. The body has no time
// limit. False when the connection broke.
bool readBody(beast::tcp_stream& stream, beast::flat_buffer& buffer, BodyParser& parser,
              HttpRequest& req) {
  static constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  while (!parser.is_done()) {
    // buffer_body writes into the memory it is given and lowers size by what it stored. With a
    // 1000-byte body, size falls from 65536 to 64536, so got is 1000.
    parser.get().body().data = chunk.data();
    parser.get().body().size = kChunk;
    beast::error_code ec;
    http::read(stream, buffer, parser, ec);
    // need_buffer only means the chunk is full, so the loop hands the parser the chunk again.
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return false;
    std::size_t got = kChunk - parser.get().body().size;
    std::size_t room = HttpRequest::kMaxBodyRead - req.body.size();
    // Once the cap is reached, the rest of the body stays unread on the connection, which is why
    // serveConnection refuses keep-alive after a truncation.
    if (got > room) {
      req.body.append(chunk.data(), room);
      req.bodyTruncated = true;
      return true;
    }
    req.body.append(chunk.data(), got);
  }
  return true;
}

void writeResponse(beast::tcp_stream& stream, const HttpRequest& req, const HttpResponse& res,
                   bool keepAlive, beast::error_code& ec) {
  http::response<http::string_body> out;
  out.version(11);
  out.result(static_cast<unsigned>(res.status));
  for (const auto& [name, value] : res.headers) out.insert(name, value);
  out.keep_alive(keepAlive);
  // A HEAD reply announces the length of the body it would have had but sends no body.
  if (req.method == "HEAD") {
    out.content_length(res.body.size());
  } else {
    out.body() = res.body;
    out.prepare_payload();
  }
  http::write(stream, out, ec);
}

void writeBadRequest(beast::tcp_stream& stream) {
  static constexpr std::string_view kReply =
      "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Connection: close\r\n\r\n400 Bad Request";
  beast::error_code ec;
  // The write error is ignored because the connection is closed right after.
  asio::write(stream.socket(), asio::buffer(kReply.data(), kReply.size()), ec);
}

// Waits for one request header, bounded by the timeout. False on time-out, a closed
// connection or a malformed header.
bool readHeader(asio::io_context& ioc, beast::tcp_stream& stream, beast::flat_buffer& buffer,
                BodyParser& parser, std::chrono::milliseconds timeout) {
  // would_block is the starting value so that the function returns false unless the completion
  // handler actually stored a success.
  beast::error_code result = asio::error::would_block;
  stream.expires_after(timeout);
  http::async_read_header(stream, buffer, parser,
                          [&](beast::error_code ec, std::size_t) { result = ec; });
  // run returns once it has no work left and stays stopped until restart, so each request on a
  // kept-alive connection must restart it.
  ioc.restart();
  ioc.run();
  // Drops the deadline once the header is in, leaving the body and the response untimed.
  stream.expires_never();
  return !result;
}

void fillRequest(const BodyParser& parser, HttpRequest& req) {
  const auto& head = parser.get();
  req.method = std::string(head.method_string());
  req.target = std::string(head.target());
  for (const auto& field : head) {
    req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
}

void serveConnection(std::shared_ptr<asio::io_context> ioc, tcp::socket socket,
                     const Handler& handler, std::chrono::milliseconds timeout) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    BodyParser parser;
    // readBody applies the cap itself. (body_limit(none) misreads an empty body in this Boost.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (!readHeader(*ioc, stream, buffer, parser, timeout)) break;
    HttpRequest req;
    fillRequest(parser, req);
    if (!fillTarget(req)) {
      writeBadRequest(stream);
      break;
    }
    // The interim reply has to go out before readBody, since such a client waits for it before
    // sending its body.
    if (beast::iequals(req.header("Expect"), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      beast::error_code ec;
      asio::write(stream.socket(), asio::buffer(kContinue.data(), kContinue.size()), ec);
      if (ec) break;
    }
    if (!readBody(stream, buffer, parser, req)) break;
    HttpResponse res;
    try {
      handler(req, res);
    } catch (...) {
      break;  // a handler fault drops the connection rather than the process
    }
    // A connection is reused only when the client allows it and its body was read to the end.
    bool keepAlive = parser.keep_alive() && !req.bodyTruncated;
    beast::error_code ec;
    writeResponse(stream, req, res, keepAlive, ec);
    if (ec || !keepAlive) break;
  }
  beast::error_code ignored;
  // The shutdown and close errors are ignored because the connection is finished either way.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.socket().close(ignored);
}

}  // namespace

// For example, "/a%2Fb" gives "/a/b", while "/a%2" and "/a%zz" give false. Decoded bytes are not
// checked, so "%00" yields a NUL.
bool decodePath(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out += raw[i];
      continue;
    }
    // Requires two characters after the '%'. For "%41", i is 0, 2 < 3, and the escape decodes to
    // 'A'.
    if (i + 2 >= raw.size()) return false;
    int hi = hexValue(raw[i + 1]);
    int lo = hexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

LocalServer::LocalServer() : impl_(std::make_unique<Impl>()) {}

LocalServer::~LocalServer() = default;

std::string LocalServer::listen(int port) {
  beast::error_code ec;
  // Only the IPv4 loopback address is bound, so only local peers can connect.
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) noInherit(static_cast<std::uintptr_t>(impl_->acceptor.native_handle()));
  if (!ec) impl_->acceptor.bind(ep, ec);
  // Each step runs only while ec is still clear. The first failure skips the rest, closes the
  // acceptor and returns that error's text.
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    return ec.message();
  }
  // With port 0 the system chose the port, so it is read back from the bound endpoint.
  impl_->port = impl_->acceptor.local_endpoint(ec).port();
  return "";
}

int LocalServer::port() const { return impl_->port; }

std::string LocalServer::serve(Handler handler, std::chrono::milliseconds headerTimeout) {
  // Shared, const ownership lets every detached connection thread use the one handler, even after
  // serve has returned.
  auto shared = std::make_shared<const Handler>(std::move(handler));
  for (;;) {
    // The io_context is created before accept so the socket belongs to it. The thread then holds
    // the only remaining reference.
    auto ioc = std::make_shared<asio::io_context>(1);
    tcp::socket socket(*ioc);
    beast::error_code ec;
    impl_->acceptor.accept(socket, ec);
    // These errors are retried after a 50 ms pause. Any other error ends serve with its message.
    if (ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
        ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
      // Temporary shortage: wait a little instead of spinning, then accept again.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (ec) return ec.message();
    noInherit(static_cast<std::uintptr_t>(socket.native_handle()));
    // The captures keep the io_context and the handler alive for as long as the thread serves its
    // connection.
    std::thread([ioc, s = std::move(socket), shared, headerTimeout]() mutable {
      serveConnection(ioc, std::move(s), *shared, headerTimeout);
    }).detach();
  }
}

}  // namespace vx
