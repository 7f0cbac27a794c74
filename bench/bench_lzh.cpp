// Throughput of the LZH method, in bytes of expanded data per second, over
// 24 MB of mixed text, structured binary and random bytes.

#include <benchmark/benchmark.h>

#include <string_view>

#include "codecs/lzh.h"
#include "modarchive/codec_io.h"
#include "platform/memory_stream.h"

namespace kestrel {
namespace {

constexpr std::size_t kDataSize = 24u << 20;

class XorShift {
 public:
  explicit XorShift(uint32_t seed) : x_(seed) {}
  uint32_t Next() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_;
  }

 private:
  uint32_t x_;
};

// 64 KB pieces in turn: prose from a small vocabulary, fixed-layout records
// with counters and noise, and now and then incompressible bytes.
std::vector<uint8_t> MixedData() {
  static constexpr std::string_view kWords[] = {
      "the ",     "texture ", "of ",      "a ",        "car ",   "is ",     "replaced ",
      "with ",    "new ",     "pixels ",  "and ",      "archive ", "dictionary ", "entry ",
      "game ",    "file ",    "mod ",     "list ",     "Liberty ", "City ", "by ",
      "night, ",  "while ",   "raster ",  "format ",   "mipmap ", "\r\n",  "Sector "};
  constexpr std::size_t kPiece = 64u << 10;
  XorShift rng(2024);
  std::vector<uint8_t> out;
  out.reserve(kDataSize);
  for (std::size_t piece = 0; out.size() < kDataSize; ++piece) {
    const std::size_t end = out.size() + kPiece;
    switch (piece % 7) {
      case 0: case 2: case 4: case 5:
        while (out.size() < end) {
          const auto& w = kWords[rng.Next() % std::size(kWords)];
          out.insert(out.end(), w.begin(), w.end());
        }
        break;
      case 1: case 3:
        for (uint32_t n = 0; out.size() < end; ++n) {
          const uint32_t noise = rng.Next();
          const uint8_t record[] = {0x15, 0, 0, 0,
                                    static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0,
                                    1, 0, static_cast<uint8_t>(noise), static_cast<uint8_t>(noise >> 8),
                                    static_cast<uint8_t>((noise >> 16) & 7), 0, 'r', 'a', 's', 't'};
          out.insert(out.end(), std::begin(record), std::end(record));
        }
        break;
      default:
        while (out.size() < end) out.push_back(static_cast<uint8_t>(rng.Next() >> 24));
        break;
    }
  }
  out.resize(kDataSize);
  return out;
}

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = MixedData();
  return data;
}

const std::vector<uint8_t>& Stored() {
  static const std::vector<uint8_t> stored = LzhEncode(Data());
  return stored;
}

// Takes the expanded bytes and keeps none, so only the codec is measured.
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

void BM_LzhExpand(benchmark::State& st) {
  MemoryStream source(Stored());
  const auto storedSize = static_cast<int32_t>(Stored().size());
  const auto destsize = static_cast<int32_t>(Data().size());
  TCompThreadSafety state;
  for (auto _ : st) {
    source.Seek(0);
    DiscardStream dest;
    BeginCodecRun(state, source, dest, storedSize, false, 0, {});
    const CodecRunGuard guard(state);
    LzhExpand(state, destsize);
    benchmark::DoNotOptimize(FinishCodecRun(state));
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * destsize);
  st.counters["stored_ratio"] = static_cast<double>(storedSize) / destsize;
}
BENCHMARK(BM_LzhExpand)->Unit(benchmark::kMillisecond);

void BM_LzhEncode(benchmark::State& st) {
  const auto& data = Data();
  for (auto _ : st) benchmark::DoNotOptimize(LzhEncode(data));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LzhEncode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel
