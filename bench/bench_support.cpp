/*
 * Builds one pseudo-random 24 MB input on first use, from a fixed-seed generator, by appending
 * chunks of word text, 16-bit pixel gradients, records, noise and zero runs in random order, then
 * cutting it to exactly kDataSize. The expand loop feeds a stored stream from a memory source into
 * a counting sink through the codec run calls. The encode loop times one whole encode per
 * iteration. Both report bytes per second and a stored-to-expanded ratio.
 */
#include "bench/bench_support.h"

#include <random>
#include <string_view>

#include "modarchive/codec_io.h"
#include "platform/counting_stream.h"
#include "platform/memory_stream.h"

namespace kestrel::bench {
namespace {

constexpr std::size_t kDataSize = 24u << 20;
constexpr std::size_t kChunk = 64u << 10;

// Whole words are appended with a separator after each, so the loop overshoots end by up to one
// word; the resize trims it back to exactly size bytes.
void AppendText(std::vector<uint8_t>& out, std::mt19937& rng, std::size_t size) {
  static constexpr std::string_view kWords[] = {
      "texture", "the", "dictionary", "of", "a", "game", "archive", "replace", "road", "wall",
      "window", "liberty", "city", "car", "sky", "mod", "bridge", "island", "door", "light",
      "install", "Kestrel", "portland", "staunton", "shoreside", "vale", "HUD", "font"};
  const std::size_t end = out.size() + size;
  while (out.size() < end) {
    const std::string_view word = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), word.begin(), word.end());
    const uint32_t pick = rng() % 16;
    out.push_back(pick == 0 ? '\n' : pick == 1 ? ',' : pick == 2 ? '.' : ' ');
  }
  out.resize(end);
}

void AppendPixels(std::vector<uint8_t>& out, std::mt19937& rng, std::size_t size) {
  const std::size_t end = out.size() + size;
  // Rows are 64, 128 or 256 pixels wide. Each pixel is stored low byte first, with high bits from
  // x/4, middle bits from y/4 and only the low two bits random, so runs of neighbouring pixels
  // repeat.
  const uint32_t width = 64u << (rng() % 3);
  for (uint32_t i = 0; out.size() < end; ++i) {
    const uint32_t x = i % width;
    const uint32_t y = i / width;
    const auto pixel = static_cast<uint16_t>(((x >> 2) << 11) | ((y >> 2) << 5) | (rng() % 3));
    out.push_back(static_cast<uint8_t>(pixel));
    out.push_back(static_cast<uint8_t>(pixel >> 8));
  }
  out.resize(end);
}

void AppendRecords(std::vector<uint8_t>& out, std::mt19937& rng, std::size_t size) {
  const std::size_t end = out.size() + size;
  uint32_t offset = rng() % 100000;
  // Each record is a 4-byte low-first offset that rises by 16 to 79, a 4-byte value below 8, then
  // a fixed name.
  while (out.size() < end) {
    offset += 16 + rng() % 64;
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(offset >> (8 * b)));
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>((rng() % 8) >> (8 * b)));
    static constexpr std::string_view kName = "tex_road01\0\0\0\0\0\0";
    out.insert(out.end(), kName.begin(), kName.end());
  }
  out.resize(end);
}

void AppendNoise(std::vector<uint8_t>& out, std::mt19937& rng, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(rng()));
}

}  // namespace

const std::vector<uint8_t>& MixedBenchData() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 rng(20240607);
    std::vector<uint8_t> out;
    out.reserve(kDataSize);
    while (out.size() < kDataSize) {
      // Odds per chunk: text 3 in 10, pixels 3, records 2, noise 1 (16 KB only) and zeros 1 (32
      // KB).
      switch (rng() % 10) {
        case 0: case 1: case 2: AppendText(out, rng, kChunk); break;
        case 3: case 4: case 5: AppendPixels(out, rng, kChunk); break;
        case 6: case 7: AppendRecords(out, rng, kChunk); break;
        case 8: AppendNoise(out, rng, kChunk / 4); break;
        default: out.insert(out.end(), kChunk / 2, uint8_t{0}); break;
      }
    }
    out.resize(kDataSize);
    return out;
  }();
  return data;
}

void ExpandBenchmark(benchmark::State& bench, const std::vector<uint8_t>& stored,
                     std::size_t expandedSize, void (*expand)(TCompThreadSafety&, int32_t)) {
  MemoryStream source(stored);
  const auto storedSize = static_cast<int32_t>(stored.size());
  TCompThreadSafety state;
  for (auto _ : bench) {
    // Rewinds so that every iteration decodes the same stream from its start.
    source.Seek(0);
    CountingStream dest;  // keeps nothing: only the decoder is timed
    CodecRunGuard guard(state);
    BeginCodecRun(state, source, dest, storedSize, false, 0, nullptr);
    expand(state, static_cast<int32_t>(expandedSize));
    benchmark::DoNotOptimize(FinishCodecRun(state));
    // A last match may run a little past the size asked, never short of it.
    if (dest.Size() < static_cast<int64_t>(expandedSize)) bench.SkipWithError("output too short");
  }
  // Counts expandedSize per iteration, even when a last match wrote a few bytes past it.
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * expandedSize));
  // Stored size over expanded size: 6 MB stored from 24 MB gives 0.25. For an empty stored stream
  // the ratio is 0.
  bench.counters["ratio"] = static_cast<double>(storedSize) / static_cast<double>(expandedSize);
}

void EncodeBenchmark(benchmark::State& bench, const std::vector<uint8_t>& data,
                     std::vector<uint8_t> (*encode)(std::span<const uint8_t>)) {
  std::size_t stored = 0;
  for (auto _ : bench) {
    const std::vector<uint8_t> out = encode(data);
    // Only the size from the last iteration is kept, and the ratio uses it.
    stored = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * data.size()));
  bench.counters["ratio"] = static_cast<double>(stored) / static_cast<double>(data.size());
}

}  // namespace kestrel::bench
