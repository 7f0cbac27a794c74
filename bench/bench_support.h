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

// Expands stored through the real byte I/O; reports bytes of output.
void ExpandBenchmark(benchmark::State& bench, const std::vector<uint8_t>& stored,
                     std::size_t expandedSize, void (*expand)(TCompThreadSafety&, int32_t));
// Reports bytes of input.
void EncodeBenchmark(benchmark::State& bench, const std::vector<uint8_t>& data,
                     std::vector<uint8_t> (*encode)(std::span<const uint8_t>));

}  // namespace kestrel::bench
