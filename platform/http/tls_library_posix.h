#pragma once

namespace vx {

// Opens OpenSSL's TLS library (once per process); false when it or one of the functions the
// HTTP client uses is missing. Until this is called the library is not even mapped, so a
// process that speaks only plain HTTP does not carry it.
bool loadTlsLibrary();

}  // namespace vx
