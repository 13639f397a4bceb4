// The proof-of-work kernel for AVX2: eight counters per instruction. Only this file is built
// for AVX2; the search calls it only on a processor and system that support it.
#pragma GCC target("avx2")

#include <immintrin.h>

#include "client/service/pow_lanes.h"

namespace vx::pow {

namespace {

struct Avx2 {
  using T = __m256i;
  static constexpr int kLanes = 8;
  static T set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static T load(const std::uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static T add(T a, T b) { return _mm256_add_epi32(a, b); }
  static T xor3(T a, T b, T c) { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
  static T ch(T e, T f, T g) {
    return _mm256_xor_si256(_mm256_and_si256(e, _mm256_xor_si256(f, g)), g);
  }
  static T maj(T a, T b, T c) {
    return _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_or_si256(a, b)));
  }
  template <int n>
  static T rotr(T x) {
    return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
  }
  template <int n>
  static T shr(T x) {
    return _mm256_srli_epi32(x, n);
  }
  static unsigned candidates(T h0, std::uint32_t threshold) {
    T ok = _mm256_cmpeq_epi32(_mm256_min_epu32(h0, set1(threshold)), h0);
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok)));
  }
};

}  // namespace

std::int64_t scanAvx2(const Job& job, std::int64_t offset, std::int64_t count) {
  return Lanes<Avx2>::scan(job, offset, count);
}

}  // namespace vx::pow
