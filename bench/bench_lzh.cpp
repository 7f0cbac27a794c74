// Throughput of the LZH method over 24 MB of mixed data: expansion in bytes
// of output per second, encoding in bytes of input per second.

#include "bench/bench_support.h"
#include "codecs/lzh.h"

namespace kestrel::bench {
namespace {

const std::vector<uint8_t>& Stored() {
  static const std::vector<uint8_t> stored = LzhEncode(MixedBenchData());
  return stored;
}

void BM_LzhExpand(benchmark::State& bench) {
  ExpandBenchmark(bench, Stored(), MixedBenchData().size(), &LzhExpand);
}
BENCHMARK(BM_LzhExpand)->Unit(benchmark::kMillisecond);

// An entry whose header asks for more than its stream holds: the decoder runs
// on over zero bits to the size asked, which is what a damaged or hostile mod
// costs.
void BM_LzhExpandPastInput(benchmark::State& bench) {
  ExpandBenchmark(bench, {}, std::size_t{4} << 20, &LzhExpand);
}
BENCHMARK(BM_LzhExpandPastInput)->Unit(benchmark::kMillisecond);

void BM_LzhEncode(benchmark::State& bench) { EncodeBenchmark(bench, MixedBenchData(), &LzhEncode); }
BENCHMARK(BM_LzhEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel::bench
