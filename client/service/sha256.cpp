/*
 * Computes SHA-256 incrementally over arbitrary byte pieces. update buffers bytes until a 64-byte
 * block is complete and hands whole blocks to block, which runs the compression rounds on the
 * eight-word state. finish appends the padding and the big-endian bit length through update
 * itself, then writes the state out big-endian. sha256 and toHex wrap this for one-shot use and
 * lowercase hex output.
 */
#include "client/service/sha256.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "client/service/sha256_constants.h"

namespace vx {

namespace {

// Callers pass only shift counts from 2 to 25, so neither shift reaches 32.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256() { std::copy(std::begin(kSha256Init), std::end(kSha256Init), h_.begin()); }

void Sha256::block(const std::uint8_t* p) {
  std::uint32_t w[64];
  // Message words are read big-endian, four bytes each.
  for (int i = 0; i < 16; ++i)
    w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
           (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
  // Expands the 16 input words into the 64-word schedule that the rounds consume.
  for (int i = 16; i < 64; ++i) {
    std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                h = h_[7];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t t1 =
        h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
    std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adds the round result into the running state, which carries over into the next block.
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
}

void Sha256::update(const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  total_ += len;
  // Tops up a partly filled buffer first, so later whole blocks are taken straight from the input.
  if (bufLen_) {
    std::size_t take = std::min(len, buf_.size() - bufLen_);
    std::memcpy(buf_.data() + bufLen_, p, take);
    bufLen_ += take;
    p += take;
    len -= take;
    // Still short of 64 bytes: nothing can be hashed yet.
    if (bufLen_ < buf_.size()) return;
    block(buf_.data());
    bufLen_ = 0;
  }
  for (; len >= 64; p += 64, len -= 64) block(p);
  if (len) std::memcpy(buf_.data(), p, len);
  bufLen_ = len;
}

Sha256Digest Sha256::finish() {
  // The bit length is taken before padding, because the padding updates below also add to total_.
  std::uint64_t bits = total_ * 8;
  static constexpr std::uint8_t kPad[64] = {0x80};
  // Pads to 56 mod 64. For example, bufLen_ 10 takes 46 pad bytes plus 8 length bytes, making 64;
  // bufLen_ 60 takes 60 plus 8, making 128, which is two blocks.
  update(kPad, bufLen_ < 56 ? 56 - bufLen_ : 120 - bufLen_);
  std::uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(len, 8);
  Sha256Digest out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
  return out;
}

Sha256Digest sha256(std::string_view data) {
  Sha256 h;
  h.update(data);
  return h.finish();
}

std::string toHex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace vx
