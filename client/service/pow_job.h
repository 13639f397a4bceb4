#pragma once

// What the proof-of-work search hands to its hashing kernels. Every message of one search is
// "<c>:<n>": the whole 64-byte blocks of "<c>:" are hashed once, and of the remaining one or
// two blocks only the words holding the counter's last digits differ from counter to counter.
// A kernel hashes many counters of one window (counters that agree in every other digit) at
// once and reports the first whose digest starts with enough zero bits.
//
// This header holds only data, so that kernels built for other instruction sets can include it
// without sharing any compiled code with the rest of the program.
#include <cstdint>

#include "client/service/sha256_constants.h"

namespace vx::pow {

// Most counters a kernel hashes at once; the digit tables carry this many spare entries.
inline constexpr int kMaxLanes = 16;

struct Job {
  // Chaining value at the start of the first block the kernel hashes.
  std::uint32_t chain[8];
  // Working variables a..h after the first startRound rounds of that block, which use only
  // words that are the same for every counter.
  std::uint32_t work[8];
  int startRound;  // a multiple of 4
  int blocks;      // blocks the kernel hashes, 1 or 2
  // The message words of those blocks, with the bytes of the varying digits left zero.
  std::uint32_t words[32];
  // The words that differ between counters, and for each of them a table of the bits that the
  // varying digits put into it: counter index i of the window uses vary[j][i].
  int varyCount;  // 1 or 2
  int varyWord[2];
  const std::uint32_t* vary[2];
  // When the second block holds no varying word: K[i] + W[i] of its whole message schedule.
  bool lastConst;
  std::uint32_t kw[64];
  // A counter is a candidate when the first word of its digest is at most this.
  std::uint32_t threshold;
};

// Each kernel returns the smallest i in [0, count) whose counter (table index offset + i) is a
// candidate, or -1 when none is.
std::int64_t scanPortable(const Job& job, std::int64_t offset, std::int64_t count);
std::int64_t scanShaNi(const Job& job, std::int64_t offset, std::int64_t count);
std::int64_t scanAvx2(const Job& job, std::int64_t offset, std::int64_t count);
std::int64_t scanAvx512(const Job& job, std::int64_t offset, std::int64_t count);

}  // namespace vx::pow
