// The proof-of-work kernel for AVX-512: sixteen counters per instruction. Only this file is
// built for AVX-512; the search calls it only on a processor and system that support it.
#pragma GCC target("avx512f")
// The intrinsics' "undefined" vectors are self-initialised on purpose, which this compiler
// reports as a possible uninitialised use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "client/service/pow_lanes.h"

namespace vx::pow {

namespace {

struct Avx512 {
  using T = __m512i;
  static constexpr int kLanes = 16;
  static T set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static T load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  static T add(T a, T b) { return _mm512_add_epi32(a, b); }
  // Three-input logic: the immediate is the truth table of (a, b, c).
  static T xor3(T a, T b, T c) { return _mm512_ternarylogic_epi32(a, b, c, 0x96); }
  static T ch(T e, T f, T g) { return _mm512_ternarylogic_epi32(e, f, g, 0xCA); }
  static T maj(T a, T b, T c) { return _mm512_ternarylogic_epi32(a, b, c, 0xE8); }
  template <int n>
  static T rotr(T x) {
    return _mm512_ror_epi32(x, n);
  }
  template <int n>
  static T shr(T x) {
    return _mm512_srli_epi32(x, n);
  }
  static unsigned candidates(T h0, std::uint32_t threshold) {
    return _mm512_cmple_epu32_mask(h0, set1(threshold));
  }
};

}  // namespace

std::int64_t scanAvx512(const Job& job, std::int64_t offset, std::int64_t count) {
  return Lanes<Avx512>::scan(job, offset, count);
}

}  // namespace vx::pow
