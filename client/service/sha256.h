#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4), written out here so that both targets hash identically without a
// crypto library.
namespace vx {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hashing: update any number of times, then finish once.
class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t len);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // The digest of everything passed to update. The object must not be used afterwards.
  Sha256Digest finish();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t bufLen_ = 0;
  std::uint64_t total_ = 0;
};

// The digest of data in one call.
Sha256Digest sha256(std::string_view data);

// Lowercase hexadecimal form of a digest, two digits per byte, high nibble first.
std::string toHex(const Sha256Digest& digest);

}  // namespace vx
