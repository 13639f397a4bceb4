// The only translation unit of the client that includes Beast and Asio: they are heavy to
// compile, and the handlers see the server through http_types.h alone.
#include "client/server/server.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <list>
#include <optional>
#include <system_error>

#include "client/server/worker_pool.h"
#include "platform/http/url.h"
#include "platform/process/socket_inherit.h"
#include "platform/text.h"

namespace vx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

class Connection;

// The longest field name or value Beast's header container holds: it throws on a longer one, and
// a throw from inside a read would leave the connection with neither an answer nor a close.
constexpr std::size_t kMaxFieldBytes = 65'533;

// The request parser, except that a field too long to hold ends the head as one beyond the size
// limit does (answered 431), instead of throwing.
class BodyParser : public http::request_parser<http::buffer_body> {
  void on_field_impl(http::field name, beast::string_view nameText, beast::string_view value,
                     beast::error_code& ec) override {
    if (nameText.size() > kMaxFieldBytes || value.size() > kMaxFieldBytes) {
      ec = http::error::header_limit;
      return;
    }
    get().insert(name, nameText, value);
  }
};

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 15\r\nConnection: close\r\n\r\n400 Bad Request";
constexpr std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 35\r\nConnection: close\r\n\r\n431 Request Header Fields Too Large";
constexpr std::string_view kUnavailable =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 23\r\nConnection: close\r\n\r\n503 Service Unavailable";
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Splits the request target into the decoded path and the raw query. False for a target that
// is not an absolute path or carries a broken escape.
bool fillTarget(HttpRequest& req) {
  std::string_view target = req.target;
  std::size_t q = target.find('?');
  std::string_view rawPath = target.substr(0, q);
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  if (rawPath.empty() || rawPath.front() != '/') return false;
  return decodePath(rawPath, req.path);
}

// Heads that the parser accepts but that would be read two ways: a second Host (which one did
// the guard see?), or a transfer coding other than a single "chunked" (its body would be taken
// for the next request).
bool ambiguousHead(const HttpRequest& req) {
  int hosts = 0, codings = 0;
  bool chunkedOnly = true;
  for (const auto& [name, value] : req.headers) {
    if (beast::iequals(name, "Host")) ++hosts;
    if (beast::iequals(name, "Transfer-Encoding")) {
      ++codings;
      std::string_view coding = trimSpaceAndTab(value);
      chunkedOnly = chunkedOnly && beast::iequals({coding.data(), coding.size()}, "chunked");
    }
  }
  return hosts > 1 || codings > 1 || !chunkedOnly;
}

// Whether a failed head read is the peer's fault, answered 400, rather than a peer that went away
// or stayed silent.
bool malformedHead(const beast::error_code& ec) {
  return ec && ec.category() == beast::error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message &&
         ec != http::error::need_more;
}

// Copies a parsed head into req. False for a head the server answers with 400.
bool takeHead(const BodyParser& parser, HttpRequest& req) {
  const auto& head = parser.get();
  req.method = std::string(head.method_string());
  req.target = std::string(head.target());
  for (const auto& field : head)
    req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return fillTarget(req) && !ambiguousHead(req);
}

// A head parser as the server sets one up for each request.
void prepareParser(BodyParser& parser, std::size_t maxHeadBytes) {
  parser.header_limit(static_cast<std::uint32_t>(maxHeadBytes));
  // The body cap is applied while reading. (body_limit(none) misreads an empty body in this
  // Boost.)
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
}

// The body is sent from where the handler left it (res outlives the write), not copied.
using OutResponse = http::response<http::span_body<const char>>;

OutResponse buildResponse(const HttpRequest& req, const HttpResponse& res, bool keepAlive) {
  OutResponse out;
  out.version(11);
  out.result(static_cast<unsigned>(res.status));
  for (const auto& [name, value] : res.headers) out.insert(name, value);
  out.keep_alive(keepAlive);
  std::string_view body = res.payload();
  if (req.method == "HEAD") {
    out.content_length(body.size());
  } else {
    out.body() = {body.data(), body.size()};
    out.prepare_payload();
  }
  return out;
}

}  // namespace

// State shared by the server's thread, its connections and the handler threads, which post
// their results back. It lives as long as any of them holds it; serve() ends the handler
// threads before it returns, so the last owner is never one of them.
struct LocalServer::Impl : std::enable_shared_from_this<LocalServer::Impl> {
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retry{ioc};
  std::atomic<int> port{0};
  HeadCheck check;
  Handler handler;
  QuickHandler quick;  // runs on the server thread
  ServerLimits limits;
  std::list<std::shared_ptr<Connection>> open;  // touched only on the server thread
  WorkerPool pool;                              // runs the handlers
  std::string failure;

  void accept();
  void admit(tcp::socket socket);
  bool evictOne();
  void closeAll();
};

namespace {

// One client connection, driven on the server thread. Phases: waiting for and reading a head,
// reading an admitted body, running the handler (the quick one here, else the full one on a pool
// thread), writing the response.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  enum class Phase { Head, Body, Handler, Write, Closing };

  Connection(std::shared_ptr<LocalServer::Impl> server, tcp::socket socket)
      : server_(std::move(server)),
        stream_(std::move(socket)),
        buffer_(server_->limits.maxHeadBytes + kChunk) {}

  void start(std::list<std::shared_ptr<Connection>>::iterator self) {
    self_ = self;
    readHead();
  }

  // Whether the server may close it to make room: anything but a request that proved the
  // secret.
  bool evictable() const { return phase_ == Phase::Head || !trusted_; }
  // Order of eviction: connections already ending, then ones that never proved the secret, then
  // the longest in their phase.
  bool evictBefore(const Connection& other) const {
    bool closing = phase_ == Phase::Closing, otherClosing = other.phase_ == Phase::Closing;
    if (closing != otherClosing) return closing;
    if (everTrusted_ != other.everTrusted_) return !everTrusted_;
    return since_ < other.since_;
  }

  // Ends the connection at once; pending operations finish with errors and find it closed.
  void close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
    server_->open.erase(self_);  // may drop the last owner but one: the caller still holds it
  }

 private:
  void enter(Phase p) {
    phase_ = p;
    since_ = Clock::now();
  }

  void readHead() {
    enter(Phase::Head);
    trusted_ = false;
    req_ = HttpRequest();
    res_ = HttpResponse();
    parser_.emplace();
    prepareParser(*parser_, server_->limits.maxHeadBytes);
    deadline_ = Clock::now() + server_->limits.requestTimeout;
    stream_.expires_after(server_->limits.headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (closed_) return;
    if (ec == http::error::header_limit) return fail(kHeadTooLarge);
    // A head the parser rejects gets 400; a peer that went away or stayed silent is just closed.
    if (malformedHead(ec)) return fail(kBadRequest);
    if (ec) return close();
    if (!takeHead(*parser_, req_)) return fail(kBadRequest);
    HeadVerdict verdict;
    try {
      verdict = server_->check(req_, res_);
    } catch (...) {
      return close();
    }
    if (!verdict.admit) return respond();
    trusted_ = verdict.trusted;
    everTrusted_ = everTrusted_ || trusted_;
    bodyLimit_ = verdict.bodyLimit;
    enter(Phase::Body);
    stream_.expires_at(deadline_);
    if (!parser_->is_done() && bodyLimit_ > 0 &&
        beast::iequals(req_.header("Expect"), "100-continue")) {
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code e, std::size_t) {
                          if (e) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  // Reads the body in pieces, never holding more than bodyLimit_ bytes. A body that goes on
  // past the limit is left unread; the connection then closes after the response.
  void readBody() {
    if (closed_) return;
    if (parser_->is_done()) return runHandler();
    std::size_t room = bodyLimit_ - req_.body.size();
    if (room == 0) {
      req_.bodyTruncated = true;
      return runHandler();
    }
    chunk_.resize(std::min(kChunk, room));
    parser_->get().body().data = chunk_.data();
    parser_->get().body().size = chunk_.size();
    http::async_read_some(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (closed_) return;
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return close();
    std::size_t got = chunk_.size() - parser_->get().body().size;
    req_.body.append(chunk_.data(), got);
    readBody();
  }

  void runHandler() {
    stream_.expires_never();
    enter(Phase::Handler);
    if (server_->quick) {
      // Answered here, the request costs no hand-over to a pool thread and back.
      bool answered = false;
      try {
        answered = server_->quick(req_, res_);
      } catch (...) {
        return close();
      }
      if (answered) return respond();
    }
    bool started = server_->pool.run([self = shared_from_this(), server = server_] {
      bool ok = true;
      try {
        server->handler(self->req_, self->res_);
      } catch (...) {
        ok = false;  // a handler fault drops its connection rather than the process
      }
      asio::post(server->ioc, [self, ok] { ok ? self->respond() : self->close(); });
    });
    if (!started) fail(kUnavailable);  // no thread to be had: answer, and let the peer try again
  }

  void respond() {
    if (closed_) return;
    enter(Phase::Write);
    keepAlive_ = parser_->keep_alive() && parser_->is_done() && !req_.bodyTruncated;
    out_ = buildResponse(req_, res_, keepAlive_);
    stream_.expires_after(server_->limits.requestTimeout);
    http::async_write(stream_, out_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (!self->keepAlive_) return self->linger();
                        self->readHead();
                      });
  }

  // Sends a fixed reply and closes.
  void fail(std::string_view reply) {
    if (closed_) return;
    enter(Phase::Write);
    trusted_ = false;
    stream_.expires_after(server_->limits.requestTimeout);
    asio::async_write(stream_, asio::buffer(reply.data(), reply.size()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->linger();
                      });
  }

  // Ends a connection whose peer may still be sending: closing with unread bytes would reset
  // the connection and could destroy the answer before the peer reads it. So the sending side
  // is shut, and what still arrives is read and dropped for a moment, within a bound.
  void linger() {
    if (closed_) return;
    enter(Phase::Closing);
    trusted_ = false;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(1));
    drain(256 * 1024);
  }

  void drain(std::size_t left) {
    chunk_.resize(std::min(kChunk, left));
    stream_.async_read_some(asio::buffer(chunk_),
                            [self = shared_from_this(), left](beast::error_code ec, std::size_t n) {
                              if (ec || n >= left) return self->close();
                              self->drain(left - n);
                            });
  }

  std::shared_ptr<LocalServer::Impl> server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::list<std::shared_ptr<Connection>>::iterator self_;
  std::optional<BodyParser> parser_;
  HttpRequest req_;
  HttpResponse res_;
  OutResponse out_;
  std::string chunk_;
  std::size_t bodyLimit_ = 0;
  Clock::time_point deadline_;
  Clock::time_point since_ = Clock::now();
  Phase phase_ = Phase::Head;
  bool trusted_ = false;
  bool everTrusted_ = false;
  bool keepAlive_ = false;
  bool closed_ = false;
};

bool acceptShortage(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
         ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
         ec == asio::error::connection_reset || ec == asio::error::try_again ||
         ec == asio::error::interrupted || ec == asio::error::network_down;
}

}  // namespace

void LocalServer::Impl::accept() {
  acceptor.async_accept(ioc, [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (acceptShortage(ec)) {
      // Out of descriptors or memory: free one from a hostile or idle peer if there is one,
      // wait a little instead of spinning, then accept again.
      if (ec == asio::error::no_descriptors) self->evictOne();
      self->retry.expires_after(std::chrono::milliseconds(50));
      self->retry.async_wait([self](beast::error_code e) {
        if (!e) self->accept();
      });
      return;
    }
    if (ec) {
      self->failure = ec.message();
      self->closeAll();
      return;
    }
    self->admit(std::move(socket));
    self->accept();
  });
}

void LocalServer::Impl::admit(tcp::socket socket) {
  noInherit(static_cast<std::uintptr_t>(socket.native_handle()));
  if (open.size() >= limits.maxConnections && !evictOne()) {
    beast::error_code ignored;
    socket.close(ignored);  // every connection is busy with the page's own requests
    return;
  }
  try {
    auto conn = std::make_shared<Connection>(shared_from_this(), std::move(socket));
    open.push_front(conn);
    conn->start(open.begin());
  } catch (const std::exception&) {
    // Out of memory for one more connection: its socket closes with the failed object.
  }
}

bool LocalServer::Impl::evictOne() {
  std::shared_ptr<Connection> pick;
  for (const auto& c : open)
    if (c->evictable() && (!pick || c->evictBefore(*pick))) pick = c;
  if (!pick) return false;
  pick->close();
  return true;
}

void LocalServer::Impl::closeAll() {
  beast::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
  while (!open.empty()) {
    std::shared_ptr<Connection> c = open.front();
    c->close();
  }
}

HeadParse parseRequestHead(std::string_view bytes, std::size_t maxHeadBytes, HttpRequest& req) {
  BodyParser parser;
  prepareParser(parser, maxHeadBytes);
  beast::error_code ec;
  parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec == http::error::header_limit) return HeadParse::TooLarge;
  if (malformedHead(ec)) return HeadParse::Malformed;
  if (!parser.is_header_done()) return HeadParse::Incomplete;
  return takeHead(parser, req) ? HeadParse::Complete : HeadParse::Malformed;
}

bool decodePath(std::string_view raw, std::string& out) { return percentDecode(raw, out); }

LocalServer::LocalServer() : impl_(std::make_shared<Impl>()) {}

LocalServer::~LocalServer() = default;

std::string LocalServer::listen(int port) {
  beast::error_code ec;
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) noInherit(static_cast<std::uintptr_t>(impl_->acceptor.native_handle()));
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    return ec.message();
  }
  impl_->port = impl_->acceptor.local_endpoint(ec).port();
  return "";
}

int LocalServer::port() const { return impl_->port; }

std::string LocalServer::serve(HeadCheck check, Handler handler, ServerLimits limits,
                               QuickHandler quick) {
  impl_->check = std::move(check);
  impl_->handler = std::move(handler);
  impl_->quick = std::move(quick);
  impl_->limits = limits;
  impl_->accept();
  for (;;) {
    try {
      impl_->ioc.run();
      break;
    } catch (const std::exception&) {
      // A shortage inside a completion (a string or a timer that could not be had) costs only
      // the operation it hit; the loop goes on.
    }
  }
  // Every connection is closed. Handlers still running finish (their results are dropped) and
  // their threads are joined.
  impl_->pool.stop();
  // Their posted results hold their connections, which hold this state: run them (they find
  // the connections closed) so that nothing keeps it alive.
  try {
    impl_->ioc.restart();
    impl_->ioc.poll();
  } catch (const std::exception&) {
  }
  return impl_->failure;
}

void LocalServer::stop() {
  asio::post(impl_->ioc, [impl = impl_] { impl->closeAll(); });
}

}  // namespace vx
