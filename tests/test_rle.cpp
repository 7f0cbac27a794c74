// The stored and run-length methods.

#include <gtest/gtest.h>

#include "modarchive/compress.h"
#include "modarchive/methods.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"

namespace kestrel {
namespace {

// X is an ordinary byte and M the codec's marker byte; the cases below are written with these two.
constexpr uint8_t X = 'X';
constexpr uint8_t M = RleMarker;

// Runs one codec over the whole of stored and checks that the returned sum equals ByteSum of what
// was written, so every case also tests the sum.
std::vector<uint8_t> Expand(uint8_t method, const std::vector<uint8_t>& stored) {
  MemoryStream source(stored);
  MemoryStream dest;
  TCompress compress;
  const uint32_t sum = compress.RunCodec(source, dest, static_cast<int32_t>(stored.size()),
                                         12345, method, false);
  EXPECT_EQ(sum, ByteSum(dest.Bytes()));
  return dest.Bytes();
}

struct RleCase {
  const char* name;
  std::vector<uint8_t> stored;
  std::vector<uint8_t> expanded;
};

class RleDecoding : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleDecoding, ExpandsAsTheStepsSay) {
  EXPECT_EQ(Expand(kMethodRle, GetParam().stored), GetParam().expanded);
}

// A count n after the marker makes the previous byte appear n times in all, so n-1 copies are
// added: 5 gives five X. Count 0 writes the marker itself. Before any output the previous byte is
// 0, so M,4 gives three zeros. After a run the previous byte is the marker, so the second M,3 adds
// two M. A marker with nothing after it is written as is.
INSTANTIATE_TEST_SUITE_P(
    Rle, RleDecoding,
    ::testing::Values(
        RleCase{"Empty", {}, {}},
        RleCase{"Literals", {1, 2, 3}, {1, 2, 3}},
        RleCase{"RunOfFive", {X, M, 5}, {X, X, X, X, X}},
        RleCase{"CountOneAddsNoCopy", {X, M, 1}, {X}},
        RleCase{"CountTwo", {X, M, 2}, {X, X}},
        RleCase{"EscapedMarker", {M, 0}, {M}},
        RleCase{"RunAtStartRepeatsZero", {M, 4}, {0, 0, 0}},
        RleCase{"MarkerStepRepeatsMarker", {X, M, 3, M, 3}, {X, X, X, M, M}},
        RleCase{"EscapedMarkerThenRun", {M, 0, M, 3}, {M, M, M}},
        RleCase{"LoneMarkerAtEnd", {X, M}, {X, M}},
        RleCase{"MaximalRun", {X, M, 255}, std::vector<uint8_t>(255, X)}),
    [](const auto& info) { return info.param.name; });

// The same TCompress runs twice per pass; M,3 must give two zeros each time, so nothing from the
// earlier call carries over.
TEST(Rle, RunStateStartsAfreshForEveryEntry) {
  TCompress compress;
  for (int entry = 0; entry < 2; ++entry) {
    const std::vector<uint8_t> first = {X, M, 3};
    MemoryStream source(first);
    MemoryStream dest;
    compress.RunCodec(source, dest, 3, 0, kMethodRle, false);
    const std::vector<uint8_t> second = {M, 3};
    MemoryStream source2(second);
    MemoryStream dest2;
    compress.RunCodec(source2, dest2, 2, 0, kMethodRle, false);
    EXPECT_EQ(dest2.Bytes(), (std::vector<uint8_t>{0, 0})) << "PrevByte must start at 0";
  }
}

TEST(Rle, EncoderRoundTrips) {
  // Runs longer than 255, such as 256 X or 1000 zeros, must be split by the encoder, and marker
  // bytes in the input must survive the round trip.
  std::vector<std::vector<uint8_t>> inputs = {
      {},
      {M},
      {M, M, M, M, M, M},
      std::vector<uint8_t>(1000, 0),
      std::vector<uint8_t>(256, X),
      testing::RandomBytes(20000, 7),
  };
  std::vector<uint8_t> mixed;
  // Byte i is repeated i%9 times, and it is the marker whenever i%5 is 0: i=5 gives five marker
  // bytes, i=6 six bytes of 6, i=9 none.
  for (int i = 0; i < 3000; ++i) mixed.insert(mixed.end(), static_cast<std::size_t>(i % 9), static_cast<uint8_t>(i % 5 == 0 ? M : i));
  inputs.push_back(mixed);
  for (const auto& input : inputs) {
    EXPECT_EQ(Expand(kMethodRle, RleEncode(input)), input) << "size " << input.size();
  }
}

TEST(Stored, CopiesBytesAndIgnoresTheExpandedSize) {
  const auto data = testing::RandomBytes(9000, 8);
  EXPECT_EQ(Expand(kMethodStored, data), data);
  EXPECT_TRUE(Expand(kMethodStored, {}).empty());
}

}  // namespace
}  // namespace kestrel
