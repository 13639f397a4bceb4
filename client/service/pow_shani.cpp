// The proof-of-work kernel for the SHA extensions: the processor's own SHA-256 rounds, with
// several counters interleaved so that their rounds overlap. Only this file is built for
// them; the search calls it only on a processor that has them.
#pragma GCC target("sha,sse4.1")

#include <immintrin.h>

#include "client/service/pow_job.h"

namespace vx::pow {

namespace {

// Counters hashed side by side.
constexpr int kStreams = 4;

using V = __m128i;

V at(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }

// Four rounds of every stream; abef and cdgh are the state in the instructions' layout.
void fourRounds(V* abef, V* cdgh, const V* kw) {
  for (int l = 0; l < kStreams; ++l) {
    cdgh[l] = _mm_sha256rnds2_epu32(cdgh[l], abef[l], kw[l]);
    abef[l] = _mm_sha256rnds2_epu32(abef[l], cdgh[l], _mm_shuffle_epi32(kw[l], 0x0E));
  }
}

// Block b of the job's words for the counters with table indices index[l], from a state that
// has already run `from` rounds; adds the chaining value c at the end.
void block(const Job& job, int b, const std::int64_t* index, V* abef, V* cdgh, const V* c0,
           const V* c1, int from) {
  V kw[kStreams];
  if (b == 1 && job.lastConst) {
    for (int r = from; r < 64; r += 4) {
      V k = at(job.kw + r);
      for (int l = 0; l < kStreams; ++l) kw[l] = k;
      fourRounds(abef, cdgh, kw);
    }
  } else {
    V msg[kStreams][16];
    for (int l = 0; l < kStreams; ++l) {
      alignas(16) std::uint32_t w[16];
      for (int k = 0; k < 16; ++k) w[k] = job.words[16 * b + k];
      for (int j = 0; j < job.varyCount; ++j) {
        int k = job.varyWord[j] - 16 * b;
        if (k >= 0 && k < 16) w[k] += job.vary[j][index[l]];
      }
      for (int g = 0; g < 4; ++g) msg[l][g] = at(w + 4 * g);
    }
    for (int g = 4; g < 16; ++g)
      for (int l = 0; l < kStreams; ++l) {
        V* m = msg[l];
        V t = _mm_add_epi32(_mm_sha256msg1_epu32(m[g - 4], m[g - 3]),
                            _mm_alignr_epi8(m[g - 1], m[g - 2], 4));
        m[g] = _mm_sha256msg2_epu32(t, m[g - 1]);
      }
    for (int g = from / 4; g < 16; ++g) {
      V k = at(kSha256K + 4 * g);
      for (int l = 0; l < kStreams; ++l) kw[l] = _mm_add_epi32(msg[l][g], k);
      fourRounds(abef, cdgh, kw);
    }
  }
  for (int l = 0; l < kStreams; ++l) {
    abef[l] = _mm_add_epi32(abef[l], c0[l]);
    cdgh[l] = _mm_add_epi32(cdgh[l], c1[l]);
  }
}

V abefOf(const std::uint32_t* s) {
  return _mm_set_epi32(static_cast<int>(s[0]), static_cast<int>(s[1]), static_cast<int>(s[4]),
                       static_cast<int>(s[5]));
}

V cdghOf(const std::uint32_t* s) {
  return _mm_set_epi32(static_cast<int>(s[2]), static_cast<int>(s[3]), static_cast<int>(s[6]),
                       static_cast<int>(s[7]));
}

}  // namespace

std::int64_t scanShaNi(const Job& job, std::int64_t offset, std::int64_t count) {
  const V work0 = abefOf(job.work), work1 = cdghOf(job.work);
  const V chain0 = abefOf(job.chain), chain1 = cdghOf(job.chain);
  for (std::int64_t i = 0; i < count; i += kStreams) {
    std::int64_t index[kStreams];
    V abef[kStreams], cdgh[kStreams], c0[kStreams], c1[kStreams];
    for (int l = 0; l < kStreams; ++l) {
      index[l] = offset + i + l;
      abef[l] = work0, cdgh[l] = work1, c0[l] = chain0, c1[l] = chain1;
    }
    block(job, 0, index, abef, cdgh, c0, c1, job.startRound);
    if (job.blocks == 2) {
      for (int l = 0; l < kStreams; ++l) c0[l] = abef[l], c1[l] = cdgh[l];
      block(job, 1, index, abef, cdgh, c0, c1, 0);
    }
    for (int l = 0; l < kStreams && i + l < count; ++l)
      if (static_cast<std::uint32_t>(_mm_extract_epi32(abef[l], 3)) <= job.threshold) return i + l;
  }
  return -1;
}

}  // namespace vx::pow
