#pragma once

// The SHA-256 compression written once for any number of lanes. A lane type L provides:
//   using T (one 32-bit word per lane); kLanes; set1(x); load(p) (kLanes words from p);
//   add, xor3, ch, maj; rotr<n>, shr<n>; candidates(h0, threshold) (a bit per lane whose h0
//   is at most threshold).
// Each kernel file instantiates it with a lane type of its own, built for its instruction set.
#include "client/service/pow_job.h"

namespace vx::pow {

template <class L>
struct Lanes {
  using T = typename L::T;

  static T bigSigma0(T x) {
    return L::xor3(L::template rotr<2>(x), L::template rotr<13>(x), L::template rotr<22>(x));
  }
  static T bigSigma1(T x) {
    return L::xor3(L::template rotr<6>(x), L::template rotr<11>(x), L::template rotr<25>(x));
  }
  static T smallSigma0(T x) {
    return L::xor3(L::template rotr<7>(x), L::template rotr<18>(x), L::template shr<3>(x));
  }
  static T smallSigma1(T x) {
    return L::xor3(L::template rotr<17>(x), L::template rotr<19>(x), L::template shr<10>(x));
  }

  // Rounds from..63 on s (a..h); round i adds kw(i), which is K[i] + W[i].
  template <class KW>
  static void rounds(T* s, int from, KW kw) {
    T a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (int i = from; i < 64; ++i) {
      T t1 = L::add(L::add(h, bigSigma1(e)), L::add(L::ch(e, f, g), kw(i)));
      T t2 = L::add(bigSigma0(a), L::maj(a, b, c));
      h = g;
      g = f;
      f = e;
      e = L::add(d, t1);
      d = c;
      c = b;
      b = a;
      a = L::add(t1, t2);
    }
    s[0] = a, s[1] = b, s[2] = c, s[3] = d, s[4] = e, s[5] = f, s[6] = g, s[7] = h;
  }

  // Hashes block b (0 or 1) of the job's words for the lanes' counters, from state s that has
  // already run `from` rounds; the chaining value is added at the end.
  static void block(const Job& job, int b, std::int64_t index, T* s, const T* chain, int from) {
    if (b == 1 && job.lastConst) {
      rounds(s, from, [&](int i) { return L::set1(job.kw[i]); });
    } else {
      T w[64];
      for (int k = 0; k < 16; ++k) w[k] = L::set1(job.words[16 * b + k]);
      for (int j = 0; j < job.varyCount; ++j) {
        int k = job.varyWord[j] - 16 * b;
        if (k >= 0 && k < 16) w[k] = L::add(w[k], L::load(job.vary[j] + index));
      }
      for (int i = 16; i < 64; ++i)
        w[i] = L::add(L::add(smallSigma1(w[i - 2]), w[i - 7]),
                      L::add(smallSigma0(w[i - 15]), w[i - 16]));
      rounds(s, from, [&](int i) { return L::add(w[i], L::set1(kSha256K[i])); });
    }
    for (int k = 0; k < 8; ++k) s[k] = L::add(s[k], chain[k]);
  }

  static std::int64_t scan(const Job& job, std::int64_t offset, std::int64_t count) {
    for (std::int64_t i = 0; i < count; i += L::kLanes) {
      T chain[8], s[8];
      for (int k = 0; k < 8; ++k) {
        chain[k] = L::set1(job.chain[k]);
        s[k] = L::set1(job.work[k]);
      }
      block(job, 0, offset + i, s, chain, job.startRound);
      if (job.blocks == 2) {
        for (int k = 0; k < 8; ++k) chain[k] = s[k];
        block(job, 1, offset + i, s, chain, 0);
      }
      unsigned hits = L::candidates(s[0], job.threshold);
      if (count - i < L::kLanes) hits &= (1u << (count - i)) - 1;
      if (hits) return i + __builtin_ctz(hits);
    }
    return -1;
  }
};

}  // namespace vx::pow
