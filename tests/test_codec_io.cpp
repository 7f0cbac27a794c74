// The buffered byte I/O under every decoder: block sizes, key unscrambling,
// checksums, progress reports and the output allowance.

#include <gtest/gtest.h>

#include <numeric>

#include "modarchive/codec_io.h"
#include "modarchive/compress.h"
#include "modarchive/methods.h"
#include "tests/support/recording_stream.h"
#include "tests/support/test_support.h"

namespace kestrel {
namespace {

using testing::RandomBytes;
using testing::RecordingStream;

struct ChunkCase {
  const char* name;
  int32_t storedSize;
  std::vector<std::size_t> reads;
};

class InputChunks : public ::testing::TestWithParam<ChunkCase> {};

// Uses the stored method so that the reads on the source show only how the codec buffers its
// input.
TEST_P(InputChunks, ReadsWholeBlocksThenTheRestAndNeverPastTheEntry) {
  const ChunkCase& c = GetParam();
  // More bytes than the entry holds: the reader must stop at storedSize.
  RecordingStream source(RandomBytes(static_cast<std::size_t>(c.storedSize) + 100, 1));
  RecordingStream dest;
  TCompress compress;
  // Input is read in 8192-byte blocks with the remainder last: 20000 = 8192 + 8192 + 3616, and an
  // empty entry reads nothing at all.
  compress.RunCodec(source, dest, c.storedSize, 0, kMethodStored, false);
  EXPECT_EQ(source.reads, c.reads);
  EXPECT_EQ(dest.Bytes().size(), static_cast<std::size_t>(c.storedSize));
}

INSTANTIATE_TEST_SUITE_P(
    Codec, InputChunks,
    ::testing::Values(ChunkCase{"Empty", 0, {}}, ChunkCase{"OneByte", 1, {1}},
                      ChunkCase{"OneBlock", 8192, {8192}},
                      ChunkCase{"OneBlockAndOneByte", 8193, {8192, 1}},
                      ChunkCase{"SeveralBlocks", 20000, {8192, 8192, 3616}}),
    [](const auto& info) { return info.param.name; });

struct FlushCase {
  const char* name;
  std::size_t outputSize;
  std::vector<std::size_t> writes;
};

class OutputFlushes : public ::testing::TestWithParam<FlushCase> {};

// An output of exactly one or two full buffers gives exactly that many 8192-byte writes and no
// trailing empty write.
TEST_P(OutputFlushes, FullBufferIsWrittenWhenTheNextByteArrives) {
  const FlushCase& c = GetParam();
  const auto data = RandomBytes(c.outputSize, 2);
  RecordingStream source(data);
  RecordingStream dest;
  TCompress compress;
  const uint32_t sum =
      compress.RunCodec(source, dest, static_cast<int32_t>(data.size()), 0, kMethodStored, false);
  EXPECT_EQ(dest.writes, c.writes);
  EXPECT_EQ(dest.Bytes(), data);
  // RunCodec returns the byte sum of the output it produced.
  EXPECT_EQ(sum, ByteSum(data));
}

INSTANTIATE_TEST_SUITE_P(
    Codec, OutputFlushes,
    ::testing::Values(FlushCase{"Nothing", 0, {}}, FlushCase{"ExactlyOneBlock", 8192, {8192}},
                      FlushCase{"OneBlockAndOneByte", 8193, {8192, 1}},
                      FlushCase{"TwoBlocks", 16384, {8192, 8192}},
                      FlushCase{"TwoBlocksAndOneByte", 16385, {8192, 8192, 1}}),
    [](const auto& info) { return info.param.name; });

// Runs one stored-method entry over the bytes and returns what comes out, so the scrambling tests
// see only the key's effect.
std::vector<uint8_t> RunStored(TCompress& compress, const std::vector<uint8_t>& stored,
                               bool scrambled) {
  MemoryStream source(stored);
  MemoryStream dest;
  compress.RunCodec(source, dest, static_cast<int32_t>(stored.size()), 0, kMethodStored,
                    scrambled);
  return dest.Bytes();
}

TEST(Scrambling, KeyBytesRunLeastSignificantFirstAndRestartPerEntry) {
  TCompress compress;
  // Key bytes are used least significant first, 0x11 0x22 0x33 0x44, and then repeat; the sixth
  // byte, 0xFF, meets key byte 0x22 (index 5 mod 4 = 1) and comes out 0xDD.
  compress.Key = 0x44332211;
  const std::vector<uint8_t> stored = {0, 0, 0, 0, 0, 0xFF};
  const std::vector<uint8_t> expected = {0x11, 0x22, 0x33, 0x44, 0x11, 0xDD};
  EXPECT_EQ(RunStored(compress, stored, true), expected);
  // Running the same component a second time gives the same output, so the key index starts again
  // at 0 for each entry.
  EXPECT_EQ(RunStored(compress, stored, true), expected) << "the next entry starts again";
}

TEST(Scrambling, KeyIndexFollowsTheEntryAcrossBlocks) {
  TCompress compress;
  compress.Key = 0x04030201;
  const std::vector<uint8_t> stored(8195, 0);
  const auto out = RunStored(compress, stored, true);
  // 8195 bytes cross the 8192-byte block boundary, and out[i] = i mod 4 + 1 holds on both sides:
  // byte 8192 still gets key byte 1.
  for (std::size_t i = 8190; i < out.size(); ++i) EXPECT_EQ(out[i], (i % 4) + 1) << i;
}

TEST(Scrambling, BytesPassUnchangedWithoutKeyOrFlag) {
  const std::vector<uint8_t> stored = {1, 2, 3, 4, 5};
  TCompress keyed;
  keyed.Key = 0x7F7F7F7F;
  // Either a missing key or an unscrambled entry leaves the bytes as they are.
  EXPECT_EQ(RunStored(keyed, stored, false), stored) << "key set, entry not scrambled";
  TCompress keyless;
  EXPECT_EQ(RunStored(keyless, stored, true), stored) << "entry scrambled, no key";
}

struct PercentCase {
  int32_t done, total, expected;
};

// Results are truncated: 1/3 gives 33 and 99999/200000 gives 49 (49.9995). 100001/100001 gives
// exactly 100 with no overflow.
TEST(PercentOf, SmallTotalsMultiplyFirstLargeOnesDivideFirst) {
  const PercentCase cases[] = {
      {1, 3, 33}, {50, 200, 25}, {100001, 100001, 100}, {0, 5, 0}, {100000, 100000, 100},
      {99999, 200000, 49}};
  for (const auto& c : cases) {
    EXPECT_EQ(PercentOf(c.done, c.total), c.expected) << c.done << "/" << c.total;
  }
}

TEST(Progress, ReportsZeroThenOnePerRefillThenHundred) {
  TCompress compress;
  std::vector<int32_t> seen;
  compress.OnShowProgress = [&](int32_t& percent) { seen.push_back(percent); };
  const auto data = RandomBytes(20000, 3);
  MemoryStream source(data);
  MemoryStream dest;
  compress.RunCodec(source, dest, 20000, 0, kMethodStored, false);
  // After the first two blocks the reports are 8192 * 100 / 20000 = 40 and 16384 * 100 / 20000 =
  // 81 (81.92 truncated); the last block reaches 100 and a final 100 follows.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 40, 81, 100, 100}));
  EXPECT_EQ(dest.Bytes(), data);
}

TEST(Progress, CancelAtTheStartReadsNothing) {
  TCompress compress;
  // Setting percent to -1 cancels; cancelled at the very first report, nothing is read or written
  // and the sum is 0.
  compress.OnShowProgress = [](int32_t& percent) { percent = -1; };
  RecordingStream source(RandomBytes(100, 4));
  RecordingStream dest;
  EXPECT_EQ(compress.RunCodec(source, dest, 100, 0, kMethodStored, false), 0u);
  EXPECT_TRUE(source.reads.empty());
  EXPECT_TRUE(dest.writes.empty());
}

TEST(Progress, CancelAtALaterRefillEndsTheInputButFlushesWhatWasPut) {
  TCompress compress;
  std::vector<int32_t> seen;
  compress.OnShowProgress = [&](int32_t& percent) {
    seen.push_back(percent);
    if (seen.size() == 3) percent = -1;  // the second refill
  };
  const auto data = RandomBytes(20000, 5);
  MemoryStream source(data);
  MemoryStream dest;
  const uint32_t sum = compress.RunCodec(source, dest, 20000, 0, kMethodStored, false);
  const std::vector<uint8_t> firstBlock(data.begin(), data.begin() + 8192);
  // Cancelling at the third report keeps only the first block's 8192 bytes and their sum, and a
  // closing report of 100 still follows.
  EXPECT_EQ(dest.Bytes(), firstBlock);
  EXPECT_EQ(sum, ByteSum(firstBlock));
  EXPECT_EQ(seen.back(), 100);
}

TEST(ShortInput, EndsQuietlyWhenTheFileHasFewerBytesThanStored) {
  const auto data = RandomBytes(10, 6);
  MemoryStream source(data);
  MemoryStream dest;
  TCompress compress;
  // A stored size of 5000 with only 10 bytes available ends at the end of input without error,
  // giving back those 10 bytes and their sum.
  EXPECT_EQ(compress.RunCodec(source, dest, 5000, 0, kMethodStored, false), ByteSum(data));
  EXPECT_EQ(dest.Bytes(), data);
}

TEST(OutputAllowance, PutByteRaisesOnceTheAllowanceIsUsedUp) {
  for (const int32_t limit : {0, 5, 8192, 8193}) {
    TCompThreadSafety state;
    MemoryStream source(std::vector<uint8_t>(20000, 7));
    RecordingStream dest;
    CodecRunGuard guard(state);
    // The last argument is the output allowance: exactly limit bytes are accepted, including zero,
    // and the next PutByte throws EUnableToCompress.
    BeginCodecRun(state, source, dest, 20000, false, 0, nullptr, limit);
    for (int32_t i = 0; i < limit; ++i) PutByte(state, 7);
    try {
      PutByte(state, 7);
      FAIL() << "no failure at limit " << limit;
    } catch (const EUnableToCompress& e) {
      EXPECT_STREQ(e.what(), "Could not compress data, will store instead");
    }
    const std::size_t flushed = std::accumulate(dest.writes.begin(), dest.writes.end(), 0u);
    // With limit 8193, the full 8192-byte buffer was written out when byte 8193 arrived; for 8192
    // or fewer nothing has reached dest when the throw comes.
    EXPECT_EQ(flushed, limit > 8192 ? 8192u : 0u) << "limit " << limit;
  }
}

}  // namespace
}  // namespace kestrel
