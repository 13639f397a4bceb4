// The TLS functions that the HTTP client (through Asio) calls, defined here so that the program
// does not link OpenSSL's TLS library at start: each forwards to the library, which is opened
// when the first of them is called or when loadTlsLibrary() asks for it.
#include "platform/http/tls_library_posix.h"

#include <dlfcn.h>

#include <openssl/opensslv.h>
#include <openssl/ssl.h>

namespace vx {

namespace {

// VX_STR stringizes through a second macro so that OPENSSL_SHLIB_VERSION is expanded first and its
// value, not its name, joins the literal library file name.
#define VX_STR2(x) #x
#define VX_STR(x) VX_STR2(x)

// The function-local static makes dlopen run once per process, with thread-safe initialization. A
// failed open leaves null for good and is never retried. RTLD_NOW resolves the library's own
// dependencies at load time, so a broken install fails here rather than at some later call.
// RTLD_LOCAL keeps its symbols out of the global scope.
void* tlsLibrary() {
  static void* lib = ::dlopen("libssl.so." VX_STR(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
  return lib;  // stays open for the rest of the process
}

// The lookup goes through the library's own handle, so it finds libssl's definition rather than
// the same-named forwarder defined in this file. The result is null when the library is not open
// or lacks the name. Each call does a fresh dlsym; the forwarders and loadTlsLibrary cache what it
// returns.
void* tlsSymbol(const char* name) {
  void* lib = tlsLibrary();
  return lib ? ::dlsym(lib, name) : nullptr;
}

}  // namespace

}  // namespace vx

// return type, name, parameters, arguments
#define VX_TLS_FUNCTIONS(X)                                                                     \
  X(long, SSL_CTX_ctrl, (SSL_CTX * c, int cmd, long l, void* p), (c, cmd, l, p))                \
  X(void, SSL_CTX_free, (SSL_CTX * c), (c))                                                     \
  X(void*, SSL_CTX_get_default_passwd_cb_userdata, (SSL_CTX * c), (c))                          \
  X(void*, SSL_CTX_get_ex_data, (const SSL_CTX* c, int i), (c, i))                              \
  X(SSL_verify_cb, SSL_CTX_get_verify_callback, (const SSL_CTX* c), (c))                        \
  X(int, SSL_CTX_load_verify_locations, (SSL_CTX * c, const char* f, const char* d), (c, f, d)) \
  X(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* m), (m))                                          \
  X(void, SSL_CTX_set_default_passwd_cb_userdata, (SSL_CTX * c, void* u), (c, u))               \
  X(int, SSL_CTX_set_default_verify_paths, (SSL_CTX * c), (c))                                  \
  X(int, SSL_CTX_set_ex_data, (SSL_CTX * c, int i, void* d), (c, i, d))                         \
  X(uint64_t, SSL_CTX_set_options, (SSL_CTX * c, uint64_t o), (c, o))                           \
  X(void, SSL_CTX_set_verify, (SSL_CTX * c, int m, SSL_verify_cb cb), (c, m, cb))               \
  X(int, SSL_accept, (SSL * s), (s))                                                            \
  X(int, SSL_connect, (SSL * s), (s))                                                           \
  X(long, SSL_ctrl, (SSL * s, int cmd, long l, void* p), (s, cmd, l, p))                        \
  X(void, SSL_free, (SSL * s), (s))                                                             \
  X(int, SSL_get_error, (const SSL* s, int r), (s, r))                                          \
  X(void*, SSL_get_ex_data, (const SSL* s, int i), (s, i))                                      \
  X(int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), ())                                        \
  X(int, SSL_get_shutdown, (const SSL* s), (s))                                                 \
  X(int, SSL_get_verify_mode, (const SSL* s), (s))                                              \
  X(SSL*, SSL_new, (SSL_CTX * c), (c))                                                          \
  X(int, SSL_read, (SSL * s, void* b, int n), (s, b, n))                                        \
  X(void, SSL_set_bio, (SSL * s, BIO * r, BIO * w), (s, r, w))                                  \
  X(int, SSL_set_ex_data, (SSL * s, int i, void* d), (s, i, d))                                 \
  X(void, SSL_set_verify, (SSL * s, int m, SSL_verify_cb cb), (s, m, cb))                       \
  X(int, SSL_write, (SSL * s, const void* b, int n), (s, b, n))                                 \
  X(const SSL_METHOD*, TLS_client_method, (void), ())                                           \
  X(const SSL_METHOD*, TLS_method, (void), ())                                                  \
  X(const SSL_METHOD*, TLS_server_method, (void), ())

// Callers check loadTlsLibrary() before the first call; the lookup is made once.
#define VX_TLS_FORWARD(ret, name, params, args)                               \
  extern "C" ret name params {                                                \
    static auto fn = reinterpret_cast<decltype(&name)>(vx::tlsSymbol(#name)); \
    return fn args;                                                           \
  }
// Expands to one extern "C" definition for each listed function. decltype(&name) gives each
// definition the exact type the OpenSSL header declares, so Asio's calls link to these
// definitions. Each pointer is looked up once, in a local static, on that function's first call.
VX_TLS_FUNCTIONS(VX_TLS_FORWARD)

namespace vx {

bool loadTlsLibrary() {
#define VX_TLS_FOUND(ret, name, params, args) &&tlsSymbol(#name)
  // VX_TLS_FOUND turns every entry into "&& tlsSymbol(name)", making one short-circuit chain that
  // begins with the library handle and stops at the first missing function. The static computes
  // this once, so a false result stays false for the rest of the process.
  static const bool loaded = tlsLibrary() VX_TLS_FUNCTIONS(VX_TLS_FOUND);
  return loaded;
}

}  // namespace vx
