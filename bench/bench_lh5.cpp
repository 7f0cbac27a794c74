// Throughput of the LH5 method over 24 MB of mixed data: expansion in bytes
// of output per second, encoding in bytes of input per second.

#include "bench/bench_support.h"
#include "codecs/lh5.h"

namespace kestrel::bench {
namespace {

const std::vector<uint8_t>& Stored() {
  static const std::vector<uint8_t> stored = Lh5Encode(MixedBenchData());
  return stored;
}

void BM_Lh5Expand(benchmark::State& bench) {
  ExpandBenchmark(bench, Stored(), MixedBenchData().size(), &Lh5Expand);
}
BENCHMARK(BM_Lh5Expand)->Unit(benchmark::kMillisecond);

// An entry whose header asks for more than its stream holds: the decoder runs
// on over zero bits to the size asked, which is what a damaged or hostile mod
// costs.
void BM_Lh5ExpandPastInput(benchmark::State& bench) {
  ExpandBenchmark(bench, {}, std::size_t{4} << 20, &Lh5Expand);
}
BENCHMARK(BM_Lh5ExpandPastInput)->Unit(benchmark::kMillisecond);

void BM_Lh5Encode(benchmark::State& bench) { EncodeBenchmark(bench, MixedBenchData(), &Lh5Encode); }
BENCHMARK(BM_Lh5Encode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::bench
