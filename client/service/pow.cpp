/*
 * Finds the smallest decimal counter n whose SHA-256 of "c:n" starts with enough zero bits. Whole
 * 64-byte blocks of "c:" are compressed once into a midstate. Counters are then searched one digit
 * count at a time, because the message length and padding depend on it. Within a digit count,
 * windows of 1000 counters share every digit but the last three: per window the tail block is
 * filled, the rounds that use only constant words are run ahead, and a Job goes to the kernel
 * picked from processor features detected once. Kernels compare only the first digest word, so
 * meets rehashes each candidate in full.
 */
#include "client/service/pow.h"

#include <cpuid.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "client/service/pow_job.h"
#include "client/service/pow_lanes.h"
#include "client/service/sha256.h"

namespace vx {

namespace {

using pow::Job;

// One lane of plain 32-bit words: the path every processor has, and the scalar helper of the
// search's own set-up.
struct Scalar {
  using T = std::uint32_t;
  static constexpr int kLanes = 1;
  static T set1(std::uint32_t x) { return x; }
  static T load(const std::uint32_t* p) { return *p; }
  static T add(T a, T b) { return a + b; }
  static T xor3(T a, T b, T c) { return a ^ b ^ c; }
  static T ch(T e, T f, T g) { return (e & (f ^ g)) ^ g; }
  static T maj(T a, T b, T c) { return (a & b) | (c & (a | b)); }
  template <int n>
  static T rotr(T x) {
    // Every rotation used takes n between 2 and 25, so 32 - n is a valid shift.
    return (x >> n) | (x << (32 - n));
  }
  template <int n>
  static T shr(T x) {
    return x >> n;
  }
  // One bit when the first digest word is at or below the threshold.
  static unsigned candidates(T h0, std::uint32_t threshold) { return h0 <= threshold ? 1 : 0; }
};

using ScalarLanes = pow::Lanes<Scalar>;

// Leading digits that differ inside one window: a window is 10^kVaryDigits counters.
constexpr int kVaryDigits = 3;

// The message schedule of one block.
void schedule(const std::uint32_t* block, std::uint32_t* w) {
  std::copy(block, block + 16, w);
  for (int i = 16; i < 64; ++i)
    w[i] = ScalarLanes::smallSigma1(w[i - 2]) + w[i - 7] + ScalarLanes::smallSigma0(w[i - 15]) +
           w[i - 16];
}

// Rounds [0, count) of one block on s (a..h).
void firstRounds(std::uint32_t* s, const std::uint32_t* block, int count) {
  // With count 8, rounds() runs i = 56..63 and reads w[0..7] and K[0..7], which is rounds 0 to 7.
  std::uint32_t w[64];
  schedule(block, w);
  std::uint32_t t[8];
  std::copy(s, s + 8, t);
  // rounds() runs up to 64; run from 64 - count with the words shifted to match.
  ScalarLanes::rounds(t, 64 - count,
                      [&](int i) { return w[i - (64 - count)] + kSha256K[i - (64 - count)]; });
  std::copy(t, t + 8, s);
}

// Compresses one whole block into state h.
void compress(std::uint32_t* h, const std::uint32_t* block) {
  std::uint32_t s[8];
  std::copy(h, h + 8, s);
  firstRounds(s, block, 64);
  // Feed-forward: the block's result is added to the incoming state.
  for (int k = 0; k < 8; ++k) h[k] += s[k];
}

std::uint32_t bigEndianWord(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

int decimalDigits(std::int64_t n) {
  int d = 1;
  // For example, 0 and 9 give 1 digit, 10 gives 2 digits, and 999 gives 3.
  for (; n >= 10; n /= 10) ++d;
  return d;
}

std::int64_t power10(int d) {
  std::int64_t p = 1;
  while (d-- > 0) p *= 10;
  return p;
}

using Kernel = std::int64_t (*)(const Job&, std::int64_t, std::int64_t);

Kernel kernelOf(PowPath path) {
  switch (path) {
    case PowPath::ShaNi:
      return pow::scanShaNi;
    case PowPath::Avx2:
      return pow::scanAvx2;
    case PowPath::Avx512:
      return pow::scanAvx512;
    case PowPath::Portable:
      break;
  }
  return pow::scanPortable;
}

// Full check of one counter, needed because kernels filter on the first word only.
bool meets(const std::string& prefix, std::int64_t n, std::int64_t bits) {
  Sha256Digest d = sha256(prefix + std::to_string(n));
  return leadingZeroBits(d.data()) >= bits;
}

// The search over the counters [lo, hi], which all have `digits` decimal digits.
std::int64_t searchDigits(Kernel kernel, const std::string& prefix, const std::uint32_t* mid,
                          std::int64_t bits, int digits, std::int64_t lo, std::int64_t hi) {
  // For example, a 70-byte prefix leaves one block in the midstate and 6 bytes here.
  const int rest = static_cast<int>(prefix.size() % 64);  // prefix bytes in the tail
  const int length = rest + digits;
  // The 9 extra bytes are the 0x80 marker and the 8-byte length. A rest of 6 with 9 digits gives
  // 15 + 9 ≤ 64, so one block.
  const int blocks = length + 9 <= 64 ? 1 : 2;
  const int vary = std::min(digits, kVaryDigits);
  const std::int64_t window = power10(vary);
  const int varyAt = length - vary;  // tail offset of the first varying digit

  // The tail: prefix bytes, digits (filled per window), 0x80, zeros, the length in bits.
  std::array<unsigned char, 128> tail{};
  std::memcpy(tail.data(), prefix.data() + prefix.size() - rest, rest);
  tail[length] = 0x80;
  const std::uint64_t bitLength = (prefix.size() + digits) * 8;
  for (int i = 0; i < 8; ++i)
    tail[64 * blocks - 1 - i] = static_cast<unsigned char>(bitLength >> (8 * i));

  // The varying digits' bits per word, for every value of the last `vary` digits.
  Job job{};
  // Three digits span at most two words. For example, length 14 gives varyAt 11 and words 2..3, so
  // varyCount is 2.
  const int firstWord = varyAt / 4, lastWord = (length - 1) / 4;
  job.varyCount = lastWord - firstWord + 1;
  std::vector<std::uint32_t> tables[2];
  for (int j = 0; j < job.varyCount; ++j)
    tables[j].resize(static_cast<std::size_t>(window + pow::kMaxLanes));
  for (std::int64_t v = 0; v < window + pow::kMaxLanes; ++v) {
    std::int64_t x = v % window;
    for (int at = length - 1; at >= varyAt; --at, x /= 10) {
      // Places the ASCII digit at its big-endian byte in the word. Byte 13 sits in word 3 with a
      // shift of 16.
      const std::uint32_t digit = static_cast<std::uint32_t>('0' + x % 10) << (24 - 8 * (at % 4));
      // The tail leaves these bytes zero, so the kernels can add the table value and it acts as an
      // OR.
      tables[at / 4 - firstWord][static_cast<std::size_t>(v)] |= digit;
    }
  }

  // Counters whose digits before the last `vary` agree share every other word.
  const int startBlock = firstWord / 16;
  job.blocks = blocks - startBlock;
  // Rounds before the first varying word see only shared words. For example, firstWord 6 gives
  // startRound 4.
  job.startRound = (firstWord % 16) & ~3;
  for (int j = 0; j < job.varyCount; ++j) {
    job.varyWord[j] = firstWord + j - 16 * startBlock;
    job.vary[j] = tables[j].data();
  }
  // When every varying word is in the first block, the second block's whole schedule is the same
  // for all counters and is precomputed into kw.
  job.lastConst = job.blocks == 2 && job.varyWord[job.varyCount - 1] < 16;
  // A first word at or below 0xFFFFFFFF >> bits has at least `bits` leading zeros; for example, 20
  // bits gives 0x00000FFF. At 32 or more bits the first word must be zero and meets checks the
  // rest.
  job.threshold = bits >= 32 ? 0 : 0xFFFFFFFFu >> bits;

  for (std::int64_t from = lo; from <= hi;) {
    // For example, from 12345 gives base 12000 and to min(hi, 12999).
    const std::int64_t base = from - from % window;
    const std::int64_t to = std::min(hi, base + window - 1);
    std::int64_t high = base / window;
    // Writes the shared leading digits: base 12000 with 5 digits gives high 12, so '2' then '1'
    // are written right to left.
    for (int k = digits - vary - 1; k >= 0; --k, high /= 10)
      tail[rest + k] = static_cast<unsigned char>('0' + high % 10);
    std::uint32_t words[32];
    for (int k = 0; k < 32; ++k) words[k] = bigEndianWord(&tail[4 * k]);
    std::copy(mid, mid + 8, job.chain);
    // When the varying digits lie in the second block, the first block is the same for the whole
    // window and is compressed here once.
    if (startBlock == 1) compress(job.chain, words);
    std::copy(words + 16 * startBlock, words + 32, job.words);
    std::copy(job.chain, job.chain + 8, job.work);
    firstRounds(job.work, job.words, job.startRound);
    if (job.lastConst) {
      std::uint32_t w[64];
      schedule(job.words + 16, w);
      for (int i = 0; i < 64; ++i) job.kw[i] = w[i] + kSha256K[i];
    }
    // Candidates are checked in full, since the kernels look at the first word only.
    while (from <= to) {
      // Indexes into the digit tables are relative to base; the result is relative to from.
      std::int64_t i = kernel(job, from - base, to - from + 1);
      if (i < 0) break;
      if (meets(prefix, from + i, bits)) return from + i;
      // A false candidate: the scan resumes just after it.
      from += i + 1;
    }
    from = to + 1;
  }
  return -1;
}

struct Features {
  bool shaNi = false, avx2 = false, avx512 = false;
};

// Reads XCR0 to learn which register states the system saves; only called when OSXSAVE is set.
std::uint64_t enabledStates() {
  std::uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (std::uint64_t(hi) << 32) | lo;
}

Features detect() {
  Features f;
  unsigned a, b, c, d;
  // Without leaf 1 no feature is claimed, which leaves only the portable path.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  const bool sse41 = c & (1u << 19), ssse3 = c & (1u << 9), osxsave = c & (1u << 27);
  const std::uint64_t xcr0 = osxsave ? enabledStates() : 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  f.shaNi = (b & (1u << 29)) && sse41 && ssse3;
  f.avx2 = (b & (1u << 5)) && (xcr0 & 0x6) == 0x6;       // XMM and YMM state
  f.avx512 = (b & (1u << 16)) && (xcr0 & 0xE6) == 0xE6;  // and the AVX-512 state
  return f;
}

const Features& features() {
  // Detection runs once, on first use.
  static const Features f = detect();
  return f;
}

}  // namespace

namespace pow {

std::int64_t scanPortable(const Job& job, std::int64_t offset, std::int64_t count) {
  return ScalarLanes::scan(job, offset, count);
}

}  // namespace pow

int leadingZeroBits(const std::uint8_t* digest) {
  int zeros = 0;
  // Counts 8 per zero byte, then the leading zeros of the first non-zero byte. For example, 00 00
  // 1F gives 16 + 3 = 19; an all-zero digest gives 256.
  for (int i = 0; i < 32; ++i) {
    std::uint8_t b = digest[i];
    if (b == 0) {
      zeros += 8;
      continue;
    }
    while (!(b & 0x80)) {
      ++zeros;
      b = static_cast<std::uint8_t>(b << 1);
    }
    break;
  }
  return zeros;
}

const char* powPathName(PowPath path) {
  switch (path) {
    case PowPath::ShaNi:
      return "sha-ni";
    case PowPath::Avx2:
      return "avx2";
    case PowPath::Avx512:
      return "avx512";
    case PowPath::Portable:
      break;
  }
  return "portable";
}

bool powPathAvailable(PowPath path) {
  switch (path) {
    case PowPath::ShaNi:
      return features().shaNi;
    case PowPath::Avx2:
      return features().avx2;
    case PowPath::Avx512:
      return features().avx512;
    case PowPath::Portable:
      break;
  }
  return true;
}

std::vector<PowPath> availablePowPaths() {
  std::vector<PowPath> paths;
  // Portable is always available, so the list is never empty and solvePoW's front() is valid.
  for (PowPath p : {PowPath::Avx512, PowPath::ShaNi, PowPath::Avx2, PowPath::Portable})
    if (powPathAvailable(p)) paths.push_back(p);
  return paths;
}

std::int64_t powSearch(PowPath path, const std::string& c, std::int64_t bits, std::int64_t first,
                       std::int64_t last) {
  if (first > last) return -1;
  // With no zero bits required, the first counter always qualifies.
  if (bits <= 0) return first;
  if (bits > 256) return -1;  // no digest has more zero bits
  const std::string prefix = c + ":";
  std::uint32_t mid[8];
  std::copy(kSha256Init, kSha256Init + 8, mid);
  // Only whole blocks are compressed here; the remainder goes into each tail that searchDigits
  // builds.
  for (std::size_t at = 0; at + 64 <= prefix.size(); at += 64) {
    std::uint32_t block[16];
    for (int k = 0; k < 16; ++k)
      block[k] = bigEndianWord(reinterpret_cast<const unsigned char*>(prefix.data() + at + 4 * k));
    compress(mid, block);
  }
  const Kernel kernel = kernelOf(path);
  // Each digit count is searched in increasing order with its range clamped to [first, last], so
  // the first hit found is the smallest.
  for (int d = decimalDigits(first); d <= decimalDigits(last); ++d) {
    std::int64_t lo = std::max(first, d == 1 ? 0 : power10(d - 1));
    std::int64_t hi = std::min(last, power10(d) - 1);
    std::int64_t n = searchDigits(kernel, prefix, mid, bits, d, lo, hi);
    if (n >= 0) return n;
  }
  return -1;
}

std::int64_t solvePoW(const std::string& c, std::int64_t bits) {
  if (bits <= 0) return 0;
  // Runs on the first path that availablePowPaths lists.
  return powSearch(availablePowPaths().front(), c, bits, 0, kPowMaxCounter);
}

}  // namespace vx
