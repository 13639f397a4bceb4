#pragma once

#include <string>

namespace vx {

// Makes https requests trust only the certificates in pemFile instead of the system's trust
// store ("" goes back to the system's). For tests that run their own TLS server on loopback.
void useHttpTrustFile(std::string pemFile);

}  // namespace vx
