#pragma once
// What the codec benchmarks share: 24 MB of mixed data like a texture mod
// holds (readme-like text, texture headers and pixels, records, some
// incompressible stretches and zero runs), and the timing loops.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/stream.h"

namespace kestrel {
struct TCompThreadSafety;
}

namespace kestrel::bench {

const std::vector<uint8_t>& MixedBenchData();

// Takes expanded blocks and keeps none, so only the decoder is timed.
class DiscardStream final : public Stream {
 public:
  int64_t Size() const override { return size_; }
  int64_t Position() const override { return size_; }
  void Seek(int64_t) override {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void*, std::size_t count) override { size_ += static_cast<int64_t>(count); }

 private:
  int64_t size_ = 0;
};

// Expands stored through the real byte I/O; reports bytes of output.
void ExpandBenchmark(benchmark::State& bench, const std::vector<uint8_t>& stored,
                     std::size_t expandedSize, void (*expand)(TCompThreadSafety&, int32_t));
// Reports bytes of input.
void EncodeBenchmark(benchmark::State& bench, const std::vector<uint8_t>& data,
                     std::vector<uint8_t> (*encode)(std::span<const uint8_t>));

}  // namespace kestrel::bench
