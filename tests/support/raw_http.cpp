// The client side of the raw HTTP fixtures, with Asio and Beast.
#include "tests/support/raw_http.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

#include "platform/text.h"

namespace vx::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreAsciiCase(k, name)) return v;
  return "";
}

bool Reply::has(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (equalsIgnoreAsciiCase(k, name)) return true;
  return false;
}

// Every value of that name, compared case-insensitively, in the order the headers were stored.
std::vector<std::string> Reply::all(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (equalsIgnoreAsciiCase(k, name)) out.push_back(v);
  return out;
}

Reply rawRequest(int port, const std::string& method, const std::string& target,
                 const Headers& headers, const std::string& body) {
  Reply reply;
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  // One deadline covers connect, write and read together; when it passes the pending operation
  // fails and the reply keeps status 0.
  stream.expires_after(std::chrono::seconds(60));
  beast::error_code ec;
  // Stores only the error code; byte counts are ignored.
  auto done = [&](beast::error_code e, auto&&...) { ec = e; };
  // Runs the single pending operation to completion; restart is needed because run() leaves the
  // context stopped after the previous step.
  auto run = [&] {
    ioc.restart();
    ioc.run();
    return !ec;
  };
  stream.async_connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)},
                       done);
  if (!run()) return reply;
  std::string text = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& [k, v] : headers) text += k + ": " + v + "\r\n";
  // Content-Length and Connection: close are always added after the caller's headers, even for an
  // empty body, e.g. "Content-Length: 0".
  text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  text += body;
  asio::async_write(stream, asio::buffer(text), done);
  if (!run()) return reply;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Bodies over 64 MiB make the read fail, leaving status 0.
  parser.body_limit(64 * 1024 * 1024);
  // A HEAD reply has headers but no body, so skip stops the parser from waiting for one.
  if (method == "HEAD") parser.skip(true);
  http::async_read(stream, buffer, parser, done);
  if (!run()) return reply;
  const auto& res = parser.get();
  reply.status = static_cast<int>(res.result_int());
  for (const auto& f : res)
    reply.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  reply.body = res.body();
  return reply;
}

std::string rawExchange(int port, const std::string& bytes) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (ec) return "";
  // A failed write is not checked; the read below still collects whatever the server sends.
  asio::write(stream.socket(), asio::buffer(bytes), ec);
  std::string out;
  char buf[4096];
  // Set after the write, this deadline covers the whole read loop, not each read.
  stream.expires_after(std::chrono::seconds(15));
  for (;;) {
    std::size_t n = 0;
    beast::error_code rec;
    stream.async_read_some(asio::buffer(buf), [&](beast::error_code e, std::size_t got) {
      rec = e;
      n = got;
    });
    ioc.restart();
    ioc.run();
    // Bytes delivered alongside the final error are kept; end of stream and the timeout both end
    // the loop with what was gathered.
    out.append(buf, n);
    if (rec) return out;
  }
}

struct StalledRequest::Impl {
  asio::io_context ioc;
  tcp::socket socket{ioc};
};

StalledRequest::StalledRequest(int port) : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  impl_->socket.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)},
                        ec);
  // A request line and one header but no blank line, so the request never completes; connect and
  // write errors are ignored.
  std::string start = "GET /local/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  asio::write(impl_->socket, asio::buffer(start), ec);
}

StalledRequest::~StalledRequest() = default;

std::chrono::milliseconds StalledRequest::waitClosed(std::chrono::milliseconds limit) {
  auto start = std::chrono::steady_clock::now();
  std::atomic<bool> closed{false};
  // Reads and discards until a read fails, which marks the connection as closed.
  std::thread reader([&] {
    char buf[256];
    beast::error_code ec;
    while (!ec) impl_->socket.read_some(asio::buffer(buf), ec);
    closed = true;
  });
  // Polls every 20 ms, so the measured time can run up to about 20 ms past the actual close.
  while (!closed && std::chrono::steady_clock::now() - start < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  beast::error_code ec;
  // Shutting the socket down makes the reader's blocked read return, so the join cannot hang when
  // the server kept the connection open.
  impl_->socket.shutdown(tcp::socket::shutdown_both, ec);
  impl_->socket.close(ec);
  reader.join();
  // A close seen only after limit still reports limit.
  return closed ? took : limit;
}

struct RawConnection::Impl {
  asio::io_context ioc;
  tcp::socket socket{ioc};
  bool connected = false;
  bool closed = false;
  std::string received;
};

RawConnection::RawConnection(int port) : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  impl_->socket.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)},
                        ec);
  impl_->connected = !ec;
}

RawConnection::~RawConnection() {
  beast::error_code ec;
  impl_->socket.close(ec);
}

bool RawConnection::connected() const { return impl_->connected; }

bool RawConnection::send(const std::string& bytes) {
  beast::error_code ec;
  asio::write(impl_->socket, asio::buffer(bytes), ec);
  return !ec;
}

std::string RawConnection::readUntil(const std::string& marker, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  // An empty marker never matches, so only a close or the deadline ends that loop.
  while (!impl_->closed && (marker.empty() || impl_->received.find(marker) == std::string::npos)) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    bool done = false;
    impl_->socket.async_read_some(asio::buffer(buf), [&](beast::error_code e, std::size_t n) {
      done = true;
      impl_->received.append(buf, n);
      // Any error but cancellation, end of stream included, marks the connection closed; received
      // bytes are appended either way.
      if (e && e != asio::error::operation_aborted) impl_->closed = true;
    });
    impl_->ioc.restart();
    // Each wait is bounded by the time left before the deadline.
    impl_->ioc.run_for(end - now);
    // An unfinished read is cancelled and run once more so its handler completes with
    // operation_aborted before buf goes out of scope.
    if (!done) {
      impl_->socket.cancel();
      impl_->ioc.restart();
      impl_->ioc.run();
    }
  }
  return impl_->received;
}

bool RawConnection::closed() const { return impl_->closed; }

}  // namespace vx::test
