// Proof-of-work hashing speed: every hashing path this processor has, and OpenSSL's one-shot
// SHA256() over the same messages, in one run. Counters hashed per second are reported as
// items_per_second.
#include <benchmark/benchmark.h>
#include <charconv>
#include <openssl/sha.h>
#include <string>

#include "client/service/pow.h"

namespace {

// A challenge of the service's usual shape, and seven-digit counters, as at 20 to 24 bits.
const std::string kChallenge = "3f9a6c1e5b7d20486afe1c93b5d7e024";
constexpr std::int64_t kFirst = 1'000'000;
constexpr std::int64_t kCount = 1 << 20;

// No digest has 256 leading zero bits in practice, so every counter of the range is hashed.
void hashWithPath(benchmark::State& state, vx::PowPath path) {
  for (auto _ : state)
    benchmark::DoNotOptimize(vx::powSearch(path, kChallenge, 256, kFirst, kFirst + kCount - 1));
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The one-message-at-a-time loop: "<c>:<n>" formatted, hashed by SHA256(), zero bits counted.
void hashWithOpenSsl(benchmark::State& state) {
  std::string message = kChallenge + ":";
  const std::size_t prefix = message.size();
  char digits[24];
  unsigned char digest[SHA256_DIGEST_LENGTH];
  std::int64_t found = 0;
  for (auto _ : state) {
    for (std::int64_t n = kFirst; n < kFirst + kCount; ++n) {
      char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
      message.resize(prefix);
      message.append(digits, end);
      SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest);
      found += vx::leadingZeroBits(digest) >= 256;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

int main(int argc, char** argv) {
  for (vx::PowPath path : vx::availablePowPaths())
    benchmark::RegisterBenchmark((std::string("pow/") + vx::powPathName(path)).c_str(),
                                 hashWithPath, path)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pow/openssl-oneshot", hashWithOpenSsl)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
