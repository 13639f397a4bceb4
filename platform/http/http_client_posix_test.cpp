// The POSIX transport of the HTTP client: TLS verification against a loopback TLS server with
// certificates made here, and the wire details the relay relies on.
#include <poll.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/http_client.h"
#include "platform/http/http_tls_posix.h"
#include "platform/http/http_transport.h"
#include "platform/scoped_fd_posix.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::httpResponse;
using test::HttpTestServer;
using test::RawRequest;
using test::Reply;

// A 1,000,000-byte cap, high enough for every body here; the framing cases that test cutting pass
// their own smaller cap.
constexpr std::size_t kCap = 1'000'000;

// A GET with no headers and no body, so the request line and Host header the transport builds are
// all the server sees.
HttpClientResponse get(const std::string& url, std::chrono::milliseconds timeout = 10s,
                       std::size_t cap = kCap) {
  return httpSend(HttpClientRequest{"GET", url, {}, std::nullopt}, timeout, cap);
}

// A self-signed certificate and its key, both PEM.
struct TestCert {
  // Both are PEM text; TlsServer parses them back from memory, and ScopedTrust writes only cert to
  // disk.
  std::string cert, key;
};

// A certificate for the given subject alternative names ("DNS:x,IP:y").
TestCert makeCert(const std::string& altNames) {
  // An EC P-256 key pair, which serves as both the certificate's key and the key that signs it.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
  // void.
  EXPECT_TRUE(key && x);
  // X.509 versions are zero-based, so 2 means v3, the version that can carry the subjectAltName
  // extension added below.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
  // Valid from one hour before now to one hour after, so small clock differences between the two
  // sides do not matter.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
  X509_set_pubkey(x.get(), key.get());
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("vx test"), -1, -1, 0);
  // Issuer set to the subject makes the certificate self-signed, so it chains only to itself once
  // it is trusted.
  X509_set_issuer_name(x.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are both x, so the extension is built for a self-issued certificate.
  X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, altNames.c_str());
  EXPECT_NE(ext, nullptr);
  X509_add_ext(x.get(), ext, -1);
  X509_EXTENSION_free(ext);
  // Signed with the certificate's own key over SHA-256; X509_sign returns a positive size on
  // success.
  EXPECT_GT(X509_sign(x.get(), key.get(), EVP_sha256()), 0);
  // Runs a PEM writer into a memory BIO and copies out the bytes it holds before the BIO is freed.
  auto pem = [](auto write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    write(bio.get());
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(n));
  };
  // Brace-initialises TestCert in field order: certificate first, then the unencrypted private
  // key.
  return {pem([&](BIO* b) { PEM_write_bio_X509(b, x.get()); }), pem([&](BIO* b) {
            PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
          })};
}

// A listening socket on an ephemeral port of 127.0.0.1; aborts the test run when it cannot.
ScopedFd listenOnLoopback(int& port) {
  ScopedFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  // sin_port stays 0, so bind lets the kernel choose a free port, and getsockname then reads back
  // which one.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // std::abort rather than a gtest assertion, since the function must return a ScopedFd.
  if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::listen(fd.get(), 8) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  // Converts from network byte order so the port can be put into URLs and passed to
  // connectToLoopback.
  port = ntohs(a.sin_port);
  return fd;
}

// A connection to 127.0.0.1:port; holds nothing when it cannot be made.
ScopedFd connectToLoopback(int port) {
  ScopedFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // On a failed connect the descriptor is closed at once, so callers only need to test valid().
  if (fd.valid() && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd.reset();
  return fd;
}

// A TLS server on 127.0.0.1 that answers every request with 200 "ok" and records the request
// heads and the server names the clients asked for.
class TlsServer {
 public:
  // maxVersion 0 leaves the protocol ceiling unset; RefusesOlderThanTls12 passes TLS1_1_VERSION to
  // cap it.
  explicit TlsServer(const TestCert& cert, int maxVersion = 0)
      : ctx_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
        BIO_new_mem_buf(cert.cert.data(), static_cast<int>(cert.cert.size())), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(cert.key.data(), static_cast<int>(cert.key.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> x(
        PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // Any failure while loading the certificate or key aborts the run, since the constructor has
    // no way to report it.
    if (!ctx_ || SSL_CTX_use_certificate(ctx_.get(), x.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_.get(), key.get()) != 1)
      std::abort();
    if (maxVersion) SSL_CTX_set_max_proto_version(ctx_.get(), maxVersion);
    // The callback runs on the serving thread during each handshake; the argument is this, which
    // is how the static function reaches names_.
    SSL_CTX_set_tlsext_servername_callback(ctx_.get(), &TlsServer::onServerName);
    SSL_CTX_set_tlsext_servername_arg(ctx_.get(), this);
    listener_ = listenOnLoopback(port_);
    // The thread starts last, when ctx_, the listener and the port are all set up.
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsServer() {
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);  // wakes accept
    thread_.join();
  }

  int port() const { return port_; }
  std::vector<std::string> heads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return heads_;
  }
  std::vector<std::string> serverNames() const {
    std::lock_guard<std::mutex> lock(mu_);
    return names_;
  }

 private:
  // A client that sends no server name, such as one that connected by IP address, is let through
  // without anything being recorded.
  static int onServerName(SSL* ssl, int*, void* self) {
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    if (!name) return SSL_TLSEXT_ERR_OK;
    auto* s = static_cast<TlsServer*>(self);
    std::lock_guard<std::mutex> lock(s->mu_);
    s->names_.push_back(name);
    return SSL_TLSEXT_ERR_OK;
  }

  void serve() {
    while (!stopping_) {
      ScopedFd fd(::accept(listener_.get(), nullptr, nullptr));
      if (!fd.valid()) return;
      // A 5 s receive time-out, so a client that goes quiet during the handshake or the head makes
      // SSL_accept or SSL_read fail instead of keeping serve, and with it the destructor's join,
      // blocked.
      timeval t{5, 0};
      ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
      SSL* ssl = SSL_new(ctx_.get());
      SSL_set_fd(ssl, fd.get());
      if (SSL_accept(ssl) == 1) {
        std::string head;
        char buf[4096];
        // Reads only up to the blank line that ends the head; no request body is read, since the
        // tests send only GETs.
        while (head.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          head.append(buf, static_cast<std::size_t>(n));
        }
        {
          std::lock_guard<std::mutex> lock(mu_);
          // A head is recorded only after a completed handshake, so a refused certificate leaves
          // heads() empty, as the tests check.
          heads_.push_back(head);
        }
        std::string answer = httpResponse(200, "ok", "text/plain");
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
      }
      // Freed whether or not the handshake succeeded; the ScopedFd closes the socket afterwards,
      // at the end of the loop pass.
      SSL_free(ssl);
    }
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
  ScopedFd listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  // Guards heads_ and names_, which the serving thread writes while the test thread reads copies
  // of them.
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
  std::vector<std::string> names_;
};

// Trust in the certificates of one file for the scope, the system's store afterwards.
class ScopedTrust {
 public:
  explicit ScopedTrust(const std::string& pem) {
    // The PEM goes into a file in dir_, which is built before this body runs and destroyed only
    // after ~ScopedTrust, so the file exists for as long as it is trusted.
    std::ofstream(dir_.file("trust.pem"), std::ios::binary) << pem;
    useHttpTrustFile(dir_.file("trust.pem"));
  }
  ~ScopedTrust() { useHttpTrustFile(""); }

 private:
  test::TempDir dir_;
};

TEST(HttpTransportTls, VerifiesTheChainAndTheHostName) {
  TestCert forLoopback = makeCert("DNS:localhost,IP:127.0.0.1");
  TestCert forOther = makeCert("DNS:other.example,IP:10.9.8.7");
  // served is a reference to one of the two certificates declared above, which outlive the loop.
  struct Case {
    const char* what;
    const TestCert& served;
    const TestCert* trusted;  // nullptr: the system's store
    const char* host;
    int status;
  };
  for (const auto& c : std::vector<Case>{
           {"trusted, address in the certificate", forLoopback, &forLoopback, "127.0.0.1", 200},
           {"trusted, name in the certificate", forLoopback, &forLoopback, "localhost", 200},
           {"self-signed, not in the system's store", forLoopback, nullptr, "127.0.0.1", -1},
           {"trusted, but for another address", forOther, &forOther, "127.0.0.1", -1},
           {"trusted, but for another name", forOther, &forOther, "localhost", -1},
       }) {
    // A new server for each case, so heads() counts only this case's request.
    TlsServer server(c.served);
    // Declared after server, so trust is undone at the end of each pass before the server stops.
    std::optional<ScopedTrust> trust;
    if (c.trusted) trust.emplace(c.trusted->cert);
    // The host is either the address or the name, which makes the certificate's IP or DNS entry
    // the one that has to match.
    auto res = get("https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/x");
    EXPECT_EQ(res.status, c.status) << c.what;
    EXPECT_EQ(res.body, c.status == 200 ? "ok" : "") << c.what;
    // A refused certificate ends the handshake before any request byte is sent.
    EXPECT_EQ(server.heads().size(), c.status == 200 ? 1u : 0u) << c.what;
  }
}

TEST(HttpTransportTls, SendsTheServerNameButNotAnAddress) {
  TestCert cert = makeCert("DNS:localhost,IP:127.0.0.1");
  TlsServer server(cert);
  ScopedTrust trust(cert.cert);
  std::string port = std::to_string(server.port());
  // Both must succeed first, because the certificate covers both the name and the address.
  ASSERT_EQ(get("https://localhost:" + port + "/a").status, 200);
  ASSERT_EQ(get("https://127.0.0.1:" + port + "/b").status, 200);
  // Only the request made by name put a server name in the handshake; the one by address added
  // nothing.
  EXPECT_EQ(server.serverNames(), std::vector<std::string>{"localhost"});
  auto heads = server.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_TRUE(heads[0].starts_with("GET /a HTTP/1.1\r\n")) << heads[0];
  // The Host header keeps the name and the explicit port exactly as the URL gave them.
  EXPECT_NE(heads[0].find("\r\nHost: localhost:" + port + "\r\n"), std::string::npos) << heads[0];
}

TEST(HttpTransportTls, RefusesOlderThanTls12) {
  TestCert cert = makeCert("DNS:localhost,IP:127.0.0.1");
  // The server caps the protocol at TLS 1.1, so the client's handshake fails and nothing is
  // requested.
  TlsServer server(cert, TLS1_1_VERSION);
  ScopedTrust trust(cert.cert);
  EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(server.port()) + "/").status, -1);
  EXPECT_TRUE(server.heads().empty());
}

// The request line carries the target exactly as given, and the Host header the address as the
// URL names it (IPv6 in brackets).
TEST(HttpTransport, TargetAndHostAsTheUrlGivesThem) {
  // One server serves every case; requests().back() is the request just made, since each get
  // finishes before the next starts.
  HttpTestServer v4([](const RawRequest&, Reply& r) { r.write(httpResponse(200, "{}")); });
  std::string p4 = std::to_string(v4.port());
  struct Case {
    std::string url, target, host;
  };
  // Dot segments and %2F are sent unchanged; a query-only or empty path gets a leading "/"; the
  // fragment is not sent; a name stays a name in Host.
  for (const auto& c : std::vector<Case>{
           {"http://127.0.0.1:" + p4 + "/a/../b/./c%2F?q=%20x&r=..", "/a/../b/./c%2F?q=%20x&r=..",
            "127.0.0.1:" + p4},
           {"http://127.0.0.1:" + p4 + "?only=query", "/?only=query", "127.0.0.1:" + p4},
           {"http://127.0.0.1:" + p4, "/", "127.0.0.1:" + p4},
           {"http://127.0.0.1:" + p4 + "/f#fragment", "/f", "127.0.0.1:" + p4},
           {"http://localhost:" + p4 + "/name", "/name", "localhost:" + p4},
       }) {
    auto res = get(c.url);
    ASSERT_EQ(res.status, 200) << c.url;
    auto r = v4.requests().back();
    EXPECT_EQ(r.target, c.target) << c.url;
    EXPECT_EQ(r.header("Host"), c.host) << c.url;
  }
}

TEST(HttpTransport, Ipv6Literal) {
  // The server is given "::1", and the URL names the same address in brackets.
  HttpTestServer v6([](const RawRequest&, Reply& r) { r.write(httpResponse(200, "six")); }, "::1");
  std::string port = std::to_string(v6.port());
  auto res = get("http://[::1]:" + port + "/v6");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "six");
  ASSERT_EQ(v6.requests().size(), 1u);
  // Host keeps the brackets around the IPv6 literal, followed by the port.
  EXPECT_EQ(v6.requests()[0].header("Host"), "[::1]:" + port);
}

// Bodies in the framings and codings a service may answer with, whole and cut at the cap.
TEST(HttpTransport, BodyFramingsCodingsAndTheCap) {
  // Counted, there are 25 bytes here, matching the Content-Length: 25 in both deflate cases.
  static const unsigned char kZlib[] = {0x78, 0x9c, 0xab, 0x56, 0x4a, 0x49, 0x4d, 0xcb, 0x49,
                                        0x2c, 0x49, 0x4d, 0x51, 0xb2, 0x2a, 0x29, 0x2a, 0x4d,
                                        0xad, 0x5,  0x0,  0x38, 0x58, 0x6,  0x70};
  const std::string zlibBody(reinterpret_cast<const char*>(kZlib), sizeof kZlib);
  struct Case {
    const char* what;
    std::string answer;
    std::size_t cap;
    std::string body;
  };
  // Connection: close is in every head, so the "until close" case can end its body when the socket
  // closes.
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  // Cut cases apply the cap to the body as delivered: for chunked with cap 5, "abc" from the first
  // chunk plus "de" from the second; for deflate with cap 6, the first six decoded characters, not
  // six compressed bytes.
  for (const auto& c : std::vector<Case>{
           {"chunked",
            head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", kCap,
            "abcdefg"},
           {"chunked, cut",
            head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", 5,
            "abcde"},
           {"until close", head + "\r\nall of it", kCap, "all of it"},
           {"length, cut", head + "Content-Length: 10\r\n\r\n0123456789", 4, "0123"},
           {"interim answer first",
            "HTTP/1.1 100 Continue\r\n\r\n" + head + "Content-Length: 2\r\n\r\nhi", kCap, "hi"},
           {"deflate", head + "Content-Encoding: deflate\r\nContent-Length: 25\r\n\r\n" + zlibBody,
            kCap, "{\"deflated\":true}"},
           {"deflate, cut",
            head + "Content-Encoding: deflate\r\nContent-Length: 25\r\n\r\n" + zlibBody, 6,
            "{\"defl"},
           {"unknown coding passed through",
            head + "Content-Encoding: br\r\nContent-Length: 3\r\n\r\nxyz", kCap, "xyz"},
       }) {
    // The handler captures c by reference; it runs only while this pass's get is in progress, so c
    // is still valid.
    HttpTestServer server([&](const RawRequest&, Reply& r) { r.write(c.answer); });
    auto res = get(server.base() + "/", 10s, c.cap);
    EXPECT_EQ(res.status, 200) << c.what;
    EXPECT_EQ(res.body, c.body) << c.what;
  }
}

// A proxy that answers one CONNECT: it records the request head, refuses with 403 or opens the
// tunnel to 127.0.0.1:<port named in the request> and relays bytes both ways until one side ends.
class TunnelProxy {
 public:
  explicit TunnelProxy(bool refuse) : refuse_(refuse) {
    // Listens before the thread starts; only one connection is ever accepted.
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~TunnelProxy() {
    ::shutdown(listener_.get(), SHUT_RDWR);  // wakes accept
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string head() const {
    std::lock_guard<std::mutex> lock(mu_);
    return head_;
  }

 private:
  // One CONNECT from start to end: read the head, answer, and, if a tunnel is open, relay until a
  // side closes, fails or stays silent for 5 s.
  void serve() {
    ScopedFd client(::accept(listener_.get(), nullptr, nullptr));
    if (!client.valid()) return;
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto n = ::read(client.get(), buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      head_ = head;
    }
    // For "CONNECT service.test:4433 HTTP/1.1" the first colon ends the host and the next space
    // follows the port; the substring is "4433 " and stoi stops at the space.
    auto colon = head.find(':');
    auto space = head.find(' ', colon);
    ScopedFd upstream;
    // When refusing, or when no port could be parsed, upstream stays invalid, and the 403 below is
    // sent instead.
    if (!refuse_ && colon != std::string::npos && space != std::string::npos)
      upstream = connectToLoopback(std::stoi(head.substr(colon + 1, space - colon)));
    std::string answer = upstream.valid() ? "HTTP/1.1 200 Connection established\r\n\r\n"
                                          : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    // After a refusal, or if the answer cannot be written, the proxy stops; the client then sees
    // the 403 or a closed socket.
    if (::write(client.get(), answer.data(), answer.size()) < 0 || !upstream.valid()) return;
    pollfd fds[2] = {{client.get(), POLLIN, 0}, {upstream.get(), POLLIN, 0}};
    while (::poll(fds, 2, 5000) > 0) {
      // Reads from the client when it is readable or has hung up, otherwise from the upstream; a
      // read of 0 then ends the loop.
      int from = (fds[0].revents & (POLLIN | POLLHUP)) ? 0 : 1;
      auto n = ::read(fds[from].fd, buf, sizeof buf);
      // A short or failed write ends the relay too, which closes both sockets through their
      // ScopedFds.
      if (n <= 0 || ::write(fds[1 - from].fd, buf, static_cast<std::size_t>(n)) != n) break;
    }
  }

  bool refuse_;
  ScopedFd listener_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::string head_;
};

// Secure requests through a proxy go through a CONNECT tunnel, verified end to end; a proxy that
// refuses the tunnel ends the request.
TEST(HttpTransportTls, TunnelThroughTheProxy) {
  TestCert cert = makeCert("DNS:service.test,IP:127.0.0.1");
  ScopedTrust trust(cert.cert);
  // NO_PROXY is cleared in both spellings, so nothing in the host environment can exempt
  // service.test from the proxy.
  test::ScopedEnv b("NO_PROXY", "");
  test::ScopedEnv c("no_proxy", "");
  for (bool refuse : {false, true}) {
    TlsServer server(cert);
    // Built after server and, in reverse order, destroyed before it; HTTPS_PROXY needs the proxy's
    // port, so it is set once the proxy exists.
    TunnelProxy proxy(refuse);
    test::ScopedEnv a("HTTPS_PROXY", proxy.base());
    // The name is resolved by the proxy, not here: service.test has no address on this machine.
    std::string authority = "service.test:" + std::to_string(server.port());
    auto res = get("https://" + authority + "/t?x=1");
    // With refuse true the proxy answers 403, and the request ends with -1 and an empty body.
    EXPECT_EQ(res.status, refuse ? -1 : 200) << refuse;
    EXPECT_EQ(res.body, refuse ? "" : "ok") << refuse;
    // The CONNECT names the host by its name, not by an address, followed by the server's port.
    EXPECT_TRUE(proxy.head().starts_with("CONNECT " + authority + " HTTP/1.1\r\n")) << proxy.head();
    if (refuse) continue;
    // The handshake through the tunnel carries the name, which the certificate's DNS:service.test
    // entry matches.
    EXPECT_EQ(server.serverNames(), std::vector<std::string>{"service.test"});
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_TRUE(server.heads()[0].starts_with("GET /t?x=1 HTTP/1.1\r\n")) << server.heads()[0];
  }
}

// Plain requests through a proxy go in absolute form to the proxy.
TEST(HttpTransport, PlainRequestThroughTheProxy) {
  // The test server stands in as the proxy; it answers itself and forwards nothing.
  HttpTestServer proxy([](const RawRequest&, Reply& r) { r.write(httpResponse(200, "proxied")); });
  test::ScopedEnv a("HTTP_PROXY", proxy.base());
  test::ScopedEnv b("NO_PROXY", "");
  test::ScopedEnv c("no_proxy", "");
  auto res = get("http://service.invalid:8080/api/x?y=1");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "proxied");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // The target is the whole URL in absolute form, while Host holds the origin's authority and not
  // the proxy's.
  EXPECT_EQ(proxy.requests()[0].target, "http://service.invalid:8080/api/x?y=1");
  EXPECT_EQ(proxy.requests()[0].header("Host"), "service.invalid:8080");
}

}  // namespace
}  // namespace vx
