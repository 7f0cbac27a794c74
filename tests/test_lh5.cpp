// The LH5 method: decode tables, the bit reader, block heads written bit by
// bit, round trips through the encoder, damaged streams, independent lh5
// decoders, and LH5 entries in a mod archive.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/lh5.h"
#include "codecs/lh5_bits.h"
#include "codecs/lh5_tables.h"
#include "modarchive/codec_io.h"
#include "modarchive/compress.h"
#include "modarchive/compress_errors.h"
#include "platform/memory_stream.h"
#include "tests/support/bit_stream.h"
#include "tests/support/test_support.h"
#include "tools/lzh_archive.h"
#include "tools/mod_writer.h"

namespace kestrel {
namespace {

using testing::RandomBytes;
using testing::ScratchDir;

// Copies the characters of text into a byte vector, with no terminator; Bytes("ab") gives {0x61,
// 0x62}.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// ---------------------------------------------------------------------------
// Test data

// Words with punctuation and line breaks, like the text entries of a mod.
std::vector<uint8_t> Text(std::size_t size, uint32_t seed) {
  // Twenty-four words, each picked by a noise byte taken modulo the word count.
  static const char* const kWords[] = {
      "texture", "the",   "dictionary", "of",     "a",      "game",   "archive", "replace",
      "road",    "wall",  "window",     "liberty", "city",   "car",    "sky",     "mod",
      "bridge",  "north", "south",      "east",    "west",   "island", "door",    "light"};
  std::vector<uint8_t> out;
  // The noise has size + 1 bytes, and every index into it wraps modulo its size, so k may grow
  // past it without reading out of range.
  const std::vector<uint8_t> noise = RandomBytes(size + 1, seed);
  std::size_t k = 0;
  while (out.size() < size) {
    // Each pass takes two noise bytes in turn: the first picks the word, the second the separator.
    const std::string_view word = kWords[noise[k++ % noise.size()] % std::size(kWords)];
    out.insert(out.end(), word.begin(), word.end());
    const uint8_t pick = noise[k++ % noise.size()];
    // Divisibility by 11 is tested first, so a pick of 77 gives a newline, 14 gives a comma and 3
    // gives a space.
    out.push_back(pick % 11 == 0 ? '\n' : pick % 7 == 0 ? ',' : ' ');
  }
  // The last word and separator can run past size, so the result is cut back to exactly size
  // bytes.
  out.resize(size);
  return out;
}

// Records of little-endian numbers that change slowly, then 16-bit pixels of
// a gradient with some noise: the binary half of a texture mod.
std::vector<uint8_t> Binary(std::size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  const std::vector<uint8_t> noise = RandomBytes(size + 1, seed);
  uint32_t value = 1000;
  // i counts records and pixels, not bytes: i from 0 to 511 writes 4-byte counters (2048 bytes), i
  // from 512 to 1023 writes 2-byte pixels (1024 bytes), and the pattern repeats.
  for (std::size_t i = 0; out.size() < size; ++i) {
    if ((i / 512) % 2 == 0) {
      // The counter grows by 0 to 4 per record, so neighbouring records differ only in their low
      // byte most of the time.
      value += noise[i % noise.size()] % 5;
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
    } else {
      // The low 16 bits of i * 3 with the two low noise bits flipped; for i = 512 that is 1536
      // with only its two lowest bits changed.
      const auto pixel = static_cast<uint16_t>((i * 3) ^ (noise[i % noise.size()] & 3));
      out.push_back(static_cast<uint8_t>(pixel));
      out.push_back(static_cast<uint8_t>(pixel >> 8));
    }
  }
  // The last record or pixel may overshoot size, so the output is trimmed.
  out.resize(size);
  return out;
}

// Appends whole copies of unit, then cuts the last one; "ab" to size 5 gives "ababa".
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, std::size_t size) {
  std::vector<uint8_t> out;
  while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
  out.resize(size);
  return out;
}

// Joins the parts in the order given.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---------------------------------------------------------------------------
// Running the decoder through the codec's own byte I/O

struct Expansion {
  // Every byte the decoder wrote to the destination stream.
  std::vector<uint8_t> out;
  int32_t storedLeft = 0;  // stored bytes never read from the source
};

// Runs Lh5Expand over stored through a memory source and destination; a nonzero key turns on the
// keyed mode of BeginCodecRun with that key, and zero runs without it.
Expansion Expand(const std::vector<uint8_t>& stored, int32_t destsize, int32_t key = 0) {
  TCompThreadSafety state;
  MemoryStream source(stored);
  MemoryStream dest;
  CodecRunGuard guard(state);
  BeginCodecRun(state, source, dest, static_cast<int32_t>(stored.size()), key != 0, key, nullptr);
  Lh5Expand(state, destsize);
  // Lh5Expand must free the workspace it keeps in state before it returns, whether or not the run
  // is finished afterwards.
  EXPECT_EQ(state.Lh5, nullptr) << "working memory is released";
  // Output can still sit in OutBuffer after Lh5Expand, as the negative-destsize test counts, so
  // the run is finished before the destination bytes are taken.
  FinishCodecRun(state);
  return {dest.TakeBytes(), state.InRemaining};
}

// Keeps only the output and drops the count of unread stored bytes.
std::vector<uint8_t> ExpandBytes(const std::vector<uint8_t>& stored, int32_t destsize) {
  return Expand(stored, destsize).out;
}

using testing::BitStream;

// ---------------------------------------------------------------------------
// Decode tables

constexpr uint16_t kUntouched = 0xBEEF;

// One call of Lh5MakeTable: the code lengths per symbol, the table width (a table of 1 <<
// tableBits entries) and the entries and tree nodes it must produce.
struct TableCase {
  const char* name;
  std::vector<uint8_t> lengths;
  int tableBits;
  // Runs of equal table entries: first index, last index, value.
  std::vector<std::array<int, 3>> entries;
  // Tree nodes made: node, TreeLeft, TreeRight.
  std::vector<std::array<int, 3>> nodes;
};

// Each case starts from a fresh workspace with every table and tree slot set to kUntouched, so the
// test can tell which slots Lh5MakeTable wrote.
class MakeTableTest : public ::testing::TestWithParam<TableCase> {
 protected:
  void SetUp() override {
    ws_ = std::make_unique<Lh5Workspace>();
    std::fill(std::begin(ws_->TreeLeft), std::end(ws_->TreeLeft), kUntouched);
    std::fill(std::begin(ws_->TreeRight), std::end(ws_->TreeRight), kUntouched);
    std::fill(std::begin(ws_->CharTable), std::end(ws_->CharTable), kUntouched);
  }
  // The first 1 << bits entries of CharTable: 256 for 8 bits, 4096 for 12.
  std::span<uint16_t> Table(int bits) { return {ws_->CharTable, std::size_t{1} << bits}; }
  std::unique_ptr<Lh5Workspace> ws_;
};

// Each listed run of entries must hold its value, and every node slot below 1020 must either match
// a listed node or still hold the marker.
TEST_P(MakeTableTest, BuildsTableAndNumberedNodes) {
  const TableCase& c = GetParam();
  Lh5MakeTable(*ws_, c.lengths, c.tableBits, Table(c.tableBits));
  for (const auto& [first, last, value] : c.entries) {
    for (int i = first; i <= last; ++i) ASSERT_EQ(ws_->CharTable[i], value) << "entry " << i;
  }
  const auto n = static_cast<int>(c.lengths.size());
  // A node that is not listed must keep kUntouched in both children; this catches a build that
  // writes stray tree slots.
  for (int v = 0; v < 1020; ++v) {
    const auto made = std::find_if(c.nodes.begin(), c.nodes.end(),
                                   [&](const auto& node) { return node[0] == v; });
    if (made == c.nodes.end()) {
      EXPECT_EQ(ws_->TreeLeft[v], kUntouched) << "node " << v << " should not exist";
      EXPECT_EQ(ws_->TreeRight[v], kUntouched) << "node " << v << " should not exist";
    } else {
      // Node numbers start at the symbol count, so a node value can never be confused with a
      // symbol.
      ASSERT_GE(v, n) << "nodes are numbered from the symbol count";
      EXPECT_EQ(ws_->TreeLeft[v], (*made)[1]) << "left of node " << v;
      EXPECT_EQ(ws_->TreeRight[v], (*made)[2]) << "right of node " << v;
    }
  }
}

// Zero-fills the lengths up to count; the 17 lengths of the character case padded to 510 put its
// first tree node at 510.
std::vector<uint8_t> Padded(std::vector<uint8_t> lengths, std::size_t count) {
  lengths.resize(count, 0);
  return lengths;
}

// Codes are given shortest first and in symbol order within a length. With lengths {2, 0, 3, 1,
// 3}, symbol 3 gets code 0 (entries 0 to 127), symbol 0 gets 10 (128 to 191), and symbols 2 and 4
// get 110 and 111 (32 entries each). Codes longer than the table bits continue as tree nodes under
// the last entries.
INSTANTIATE_TEST_SUITE_P(
    Lh5, MakeTableTest,
    ::testing::Values(
        TableCase{"TwoSymbolsOfLengthOneSplitTheTable", {0, 1, 1}, 8, {{0, 127, 1}, {128, 255, 2}}, {}},
        TableCase{"EveryCodeWithinTheTable",
                  {2, 0, 3, 1, 3},
                  8,
                  {{0, 127, 3}, {128, 191, 0}, {192, 223, 2}, {224, 255, 4}},
                  {}},
        // Codes 111111100, 111111101, 111111110 (length 9: symbols 1, 4, 6)
        // and 1111111110, 1111111111 (length 10: symbols 0, 3) under the
        // entries 254 and 255: symbol 0 comes first and makes nodes 12 and
        // 13 under entry 255 before symbol 1 makes node 14 under 254.
        TableCase{"LongCodesNumberNodesInSymbolOrder",
                  {10, 9, 1, 10, 9, 2, 9, 3, 4, 5, 6, 7},
                  8,
                  {{0, 127, 2}, {128, 191, 5}, {192, 223, 7}, {224, 239, 8}, {240, 247, 9},
                   {248, 251, 10}, {252, 253, 11}, {254, 254, 14}, {255, 255, 12}},
                  {{12, 6, 13}, {13, 0, 3}, {14, 1, 4}}},
        // A character-sized code with lengths 1 to 16: the codes of 13 to 16
        // bits hang under the last entry of a 12-bit table, nodes from 510.
        TableCase{"CharacterCodeTreeStartsAtItsSymbolCount",
                  Padded({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}, 510),
                  12,
                  {{0, 2047, 0}, {2048, 3071, 1}, {4094, 4094, 11}, {4095, 4095, 510}},
                  {{510, 12, 511}, {511, 13, 512}, {512, 14, 513}, {513, 15, 16}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Code lengths that Lh5MakeTable must refuse.
struct RejectCase {
  const char* name;
  std::vector<uint8_t> lengths;
};

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

// Refusal must come before any write: the aux table and both tree arrays must still hold only the
// marker after the exception.
TEST_P(RejectTest, RaisesBadDecodeTableAndWritesNothing) {
  auto ws = std::make_unique<Lh5Workspace>();
  std::fill(std::begin(ws->TreeLeft), std::end(ws->TreeLeft), kUntouched);
  std::fill(std::begin(ws->TreeRight), std::end(ws->TreeRight), kUntouched);
  std::fill(std::begin(ws->AuxTable), std::end(ws->AuxTable), kUntouched);
  try {
    // AuxTable is passed whole, so its size and not the table bits bounds the span.
    Lh5MakeTable(*ws, GetParam().lengths, 8, ws->AuxTable);
    FAIL() << "accepted";
  } catch (const ELZHBadDecodeTable& e) {
    EXPECT_STREQ(e.what(), "Bad decode table in archive!");
  }
  EXPECT_TRUE(std::all_of(std::begin(ws->AuxTable), std::end(ws->AuxTable),
                          [](uint16_t v) { return v == kUntouched; }));
  EXPECT_TRUE(std::all_of(std::begin(ws->TreeLeft), std::end(ws->TreeLeft),
                          [](uint16_t v) { return v == kUntouched; }));
  EXPECT_TRUE(std::all_of(std::begin(ws->TreeRight), std::end(ws->TreeRight),
                          [](uint16_t v) { return v == kUntouched; }));
}

// Lengths of 1 to 16 fill all but 1/65536 of the code space, and two 17-bit codes would fill that
// rest; the case is refused only because 17 is above the allowed 16.
INSTANTIATE_TEST_SUITE_P(
    Lh5, RejectTest,
    ::testing::Values(RejectCase{"AllLengthsZero", std::vector<uint8_t>(19, 0)},
                      RejectCase{"ThreeCodesOfOneBitOverfill", {1, 1, 1}},
                      RejectCase{"OneCodeOfOneBitLeavesAGap", {0, 1, 0}},
                      RejectCase{"LongCodesLeaveAGap", {1, 2, 3, 4, 4, 9}},
                      // Complete if 17 counted: 1..16 then two of 17.
                      RejectCase{"LengthSeventeen",
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17}},
                      RejectCase{"LengthTwenty", {1, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bit reader

class BitReaderTest : public ::testing::Test {
 protected:
  // Gives the reader its own source and a run without a key, then a fresh workspace with its bits
  // reset; each test primes the 16-bit view itself with Lh5FillBuf(16).
  void Start(std::vector<uint8_t> bytes, TShowProgressEvent progress = nullptr) {
    source_ = std::make_unique<MemoryStream>(std::move(bytes));
    BeginCodecRun(state_, *source_, dest_, static_cast<int32_t>(source_->Size()), false, 0,
                  std::move(progress));
    state_.Lh5 = std::make_unique<Lh5Workspace>();
    Lh5ResetBits(ws().Bits);
  }
  Lh5Workspace& ws() { return *state_.Lh5; }
  // Bytes handed out by GetByte from the current input block.
  long Taken() const { return state_.InPos - state_.InBuffer.get(); }
  // Takes n bits, most significant first, from the view.
  uint32_t Get(int n) { return Lh5GetBits(state_, ws().Bits, n); }

  TCompThreadSafety state_;
  // Declared after state_, so it is built after the state and destroyed before it.
  CodecRunGuard guard_{state_};
  std::unique_ptr<MemoryStream> source_;
  MemoryStream dest_;
};

// Priming loads the first two bytes into the view high byte first: 0xA5 and 0x3C give 0xA53C.
TEST_F(BitReaderTest, StartUpTakesExactlyTwoBytesAndZeroBitsTakeNone) {
  Start({0xA5, 0x3C, 0x5A, 0x01});
  Lh5FillBuf(state_, ws().Bits, 16);
  EXPECT_EQ(Taken(), 2);
  EXPECT_EQ(Lh5View(ws().Bits), 0xA53C);
  EXPECT_EQ(Get(0), 0u);
  EXPECT_EQ(Taken(), 2);
  EXPECT_EQ(Lh5View(ws().Bits), 0xA53C);
}

// After the 16 priming bits, each read takes as many bytes as the view needs, up to the seven that
// exist; after 3 bits, 19 bits have been loaded, so 3 bytes are taken.
TEST_F(BitReaderTest, ReadsBitsInStreamOrderAndOnlyTheBytesTheViewNeeds) {
  // 10110011 01011100 11110000 00001111 10101010 01010101 11000011
  Start({0xB3, 0x5C, 0xF0, 0x0F, 0xAA, 0x55, 0xC3});
  Lh5FillBuf(state_, ws().Bits, 16);
  struct Step {
    int bits;
    uint32_t value;
    long taken;  // ceil((16 + bits consumed so far) / 8)
  };
  // The last steps pass the end: after 48 bits the count stays at 7, the closing 16 bits read as
  // zeros, and a zero-bit read changes nothing.
  const Step steps[] = {{3, 0b101, 3},         {5, 0b10011, 3},  {1, 0b0, 4},
                        {7, 0b1011100, 4},     {16, 0xF00F, 6},  {4, 0b1010, 7},
                        {0, 0, 7},             {12, 0xA55, 7},   {8, 0xC3, 7},
                        {16, 0, 7}};
  for (const Step& s : steps) {
    EXPECT_EQ(Get(s.bits), s.value) << s.bits << " bits";
    EXPECT_EQ(Taken(), s.taken) << "after " << s.bits << " bits";
  }
}

// Dropping 17 bits takes 0xFFFF and the top bit of 0x80; the view then holds the seven zero bits
// left of 0x80, all of 0x12 and the top bit of 0x34. That is 33 bits in all, so 5 bytes are taken.
TEST_F(BitReaderTest, SeventeenBitsAreDroppedInOneFill) {
  Start({0xFF, 0xFF, 0x80, 0x12, 0x34});
  Lh5FillBuf(state_, ws().Bits, 16);
  Lh5FillBuf(state_, ws().Bits, 17);
  EXPECT_EQ(Lh5View(ws().Bits), 0x0024);  // 0000 0000 0010 0100: after 17 bits
  EXPECT_EQ(Taken(), 5);
}

// With one byte, priming reaches the end: the missing byte reads as zero, giving 0xFF00, and 12
// bits of it give 0xFF0.
TEST_F(BitReaderTest, AfterTheInputEndsBitsAreZeroAndNoByteIsAskedFor) {
  Start({0xFF});
  Lh5FillBuf(state_, ws().Bits, 16);
  EXPECT_TRUE(state_.EndOfInput);
  EXPECT_EQ(Lh5View(ws().Bits), 0xFF00);
  EXPECT_EQ(Get(12), 0xFF0u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Get(16), 0u);
}

// The input is one full block of 0xFF plus 64 more; the callback only counts calls with a positive
// percent and cancels at the second.
TEST_F(BitReaderTest, InputCancelledByProgressIsNotReadFurther) {
  // The handler cancels at the second refill: the fresh block stays in the
  // input buffer with EndOfInput set, and neither way of topping up the
  // bits may take from it.
  int refills = 0;
  Start(std::vector<uint8_t>(kCodecBlockSize + 64, 0xFF), [&](int32_t& percent) {
    if (percent > 0 && ++refills == 2) percent = -1;
  });
  Lh5FillBuf(state_, ws().Bits, 16);
  // The first block gives exactly kCodecBlockSize / 2 values of 0xFFFF; the 64 bytes of the second
  // block are never seen.
  for (int i = 0; i < kCodecBlockSize / 2; ++i) ASSERT_EQ(Get(16), 0xFFFFu) << i;
  EXPECT_EQ(Get(16), 0u);
  ASSERT_TRUE(state_.EndOfInput);
  const uint8_t* const cancelledAt = state_.InPos;
  for (int i = 0; i < 20; ++i) {
    // Neither the bulk refill nor single bit reads may move InPos into the block that was
    // cancelled.
    Lh5Refill(state_, ws().Bits);
    EXPECT_EQ(Get(16), 0u);
  }
  EXPECT_EQ(state_.InPos, cancelledAt);
  EXPECT_EQ(refills, 2);
}

// Checks every read against a reference that takes bits straight from the bytes, most significant
// first and zero past the end, across three block boundaries.
TEST_F(BitReaderTest, BulkRefillSeesTheSameBitsAsSingleBytes) {
  const std::vector<uint8_t> bytes = RandomBytes(3 * kCodecBlockSize + 5, 77);
  Start(bytes);
  Lh5FillBuf(state_, ws().Bits, 16);
  std::size_t bit = 0;
  auto expected = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const uint8_t byte = bit / 8 < bytes.size() ? bytes[bit / 8] : 0;
      v = (v << 1) | ((byte >> (7 - bit % 8)) & 1);
    }
    return v;
  };
  // Widths of 0 to 16 bits, with a bulk refill before every third read, so bulk and single-byte
  // fills alternate at every offset.
  const std::vector<uint8_t> widths = RandomBytes(30000, 78);  // runs past the end
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i % 3 == 0) Lh5Refill(state_, ws().Bits);
    const int n = widths[i] % 17;
    ASSERT_EQ(Get(n), expected(n)) << "read " << i;
  }
}

// ---------------------------------------------------------------------------
// Block heads and symbols, written bit by bit

struct StreamCase {
  // Test name.
  const char* name;
  // The stored bit stream written by BitStream.
  std::vector<uint8_t> stored;
  // Byte count passed to the decoder.
  int32_t destsize;
  // Bytes the decoder must write.
  std::vector<uint8_t> expected;
};

class Lh5StreamTest : public ::testing::TestWithParam<StreamCase> {};

// Stream cases are decoded and compared byte for byte.
TEST_P(Lh5StreamTest, DecodesToTheExpectedBytes) {
  const StreamCase& c = GetParam();
  EXPECT_EQ(ExpandBytes(c.stored, c.destsize), c.expected);
}

// n copies of character c.
std::vector<uint8_t> Times(std::size_t n, char c) { return std::vector<uint8_t>(n, static_cast<uint8_t>(c)); }

// Code-length symbols 0 to 2 are zero runs: symbol 2 adds 20 to a 9-bit count, as 77 + 20 = 97
// shows. A symbol n of 3 or more gives a code length of n - 2. Character symbols from 256 up are
// match lengths of s - 253, so 256 means 3.
std::vector<StreamCase> StreamCases() {
  std::vector<StreamCase> cases;
  // Single-symbol codes take no bits: the second head follows the first at
  // once, exactly when ten symbols have been read.
  cases.push_back({"SingleSymbolCodesTakeNoBitsAndTheNextHeadFollows",
                   BitStream().SingleHead(10, 'A').SingleHead(3, 'B').Bytes(), 13,
                   Concat({Times(10, 'A'), Times(3, 'B')})});
  // A block size of 0 stands for 65536: 65536 'A' from the first head, then the one 'B' of the
  // next, for 65537 bytes.
  cases.push_back({"BlockSizeZeroHolds65536Symbols",
                   BitStream().SingleHead(0, 'A').SingleHead(1, 'B').Bytes(), 65537,
                   Concat({Times(65536, 'A'), Times(1, 'B')})});
  // Code-length code: lengths 0 0 1, a zero run of 2, then 1: symbols 2 and
  // 5 with codes 0 and 1. Character code: 97 zeros (symbol 2, 9 bits 77),
  // then eight lengths of 3 ('a'..'h', codes 000..111).
  cases.push_back({"ZeroRunAfterTheThirdLength",
                   BitStream()
                       .Put(8, 16)
                       .Put(6, 5).Lengths({0, 0, 1}).Put(2, 2).Length(1)
                       .Put(105, 9).Put(0, 1).Put(77, 9)
                       .Put(0b11111111, 8)
                       .Single(4, 0)
                       .Put(7, 3).Put(6, 3).Put(5, 3).Put(4, 3).Put(3, 3).Put(2, 3).Put(1, 3).Put(0, 3)
                       .Bytes(),
                   8, Bytes("hgfedcba")});
  // Three lengths announced: the 2-bit zero run still follows the third.
  cases.push_back({"ZeroRunReadWhenTheThirdLengthIsTheLast",
                   BitStream().Put(4, 16).Put(3, 5).Lengths({1, 0, 1}).Put(3, 2).Single(9, 'Z')
                       .Single(4, 0).Bytes(),
                   4, Bytes("ZZZZ")});
  // With only two lengths announced there is no 2-bit zero run field, so the character code
  // follows the second length at once.
  cases.push_back({"NoZeroRunWithTwoLengths",
                   BitStream().Put(3, 16).Put(2, 5).Lengths({1, 1}).Single(9, 'Y').Single(4, 0)
                       .Bytes(),
                   3, Bytes("YYY")});
  // Code-length symbols 1 (code 0), 2 (10) and 3 (11): symbol 2 with 9-bit
  // 0 is 20 zeros, symbol 1 with 4-bit 15 is 18 zeros, so the two lengths of
  // 1 land on characters 38 '&' and 39 '\''.
  cases.push_back({"CodeLengthSymbolsOneAndTwoAreZeroRuns",
                   BitStream()
                       .Put(4, 16)
                       .Put(4, 5).Lengths({0, 1, 2}).Put(0, 2).Length(2)
                       .Put(40, 9).Put(0b10, 2).Put(0, 9).Put(0b0, 1).Put(15, 4).Put(0b11, 2).Put(0b11, 2)
                       .Single(4, 0)
                       .Put(0b0110, 4)
                       .Bytes(),
                   4, Bytes("&''&")});
  // Character code: 'x' (code 0) and match length 3 (code 1). Position code
  // lengths 1 to 9 and 9, sent with 111 0, 111 10 and 111 110 for 7, 8, 9:
  // position symbols 0 (0), 2 (110) and 8 (111111110) take the table and
  // the tree. Output: x, xxx (distance 1), three spaces from the window
  // fill (position 128 + 5), then 'x' and two spaces (position 2 + 1).
  cases.push_back({"PositionCodeWithLongLengthsAndTreeCodes",
                   BitStream()
                       .Put(4, 16)
                       .Put(4, 5).Lengths({0, 0, 1}).Put(0, 2).Length(1)
                       .Put(257, 9).Put(0, 1).Put(100, 9).Put(1, 1).Put(0, 1).Put(115, 9).Put(1, 1)
                       .Put(10, 4).Lengths({1, 2, 3, 4, 5, 6, 7, 8, 9, 9})
                       .Put(0, 1)
                       .Put(1, 1).Put(0, 1)
                       .Put(1, 1).Put(0b111111110, 9).Put(5, 7)
                       .Put(1, 1).Put(0b110, 3).Put(1, 1)
                       .Bytes(),
                   10, Bytes("xxxx   x  ")});
  // 'Q' (code 0) and match length 256 (symbol 509, code 1); the position
  // code is the single symbol 0: distance 1.
  const std::vector<uint8_t> literalThenLongest =
      BitStream()
          .Put(2, 16)
          .Put(4, 5).Lengths({0, 0, 1}).Put(0, 2).Length(1)
          .Put(510, 9).Put(0, 1).Put(61, 9).Put(1, 1).Put(0, 1).Put(407, 9).Put(1, 1)
          .Single(4, 0)
          .Put(0b01, 2)
          .Bytes();
  // Symbol 2 with 61 gives 81 zeros, so length 1 lands on 'Q'; 407 more gives 427 zeros and puts
  // length 1 on 509. One 'Q', then 256 copies at distance 1, give 257 bytes.
  cases.push_back({"LiteralThenLongestMatchAtPositionZero", literalThenLongest, 257, Times(257, 'Q')});
  // The decoder stops only between symbols: with destsize 2, the match that starts at byte 1 is
  // still written whole, for 257 bytes.
  cases.push_back({"AMatchIsCopiedWholePastDestsize", literalThenLongest, 2, Times(257, 'Q')});
  // A first match copies the window fill; position 8191 from write
  // position 0 reads window position 0.
  cases.push_back({"MatchAtTheStartCopiesSpaces",
                   BitStream().SingleHead(1, 256 + 5, 13).Put(4095, 12).Bytes(), 8,
                   Times(8, ' ')});
  // Zero bits everywhere: blocks of 65536 symbols, all three codes the
  // single symbol 0.
  cases.push_back({"NoInputDecodesAsZeroBytes", {}, 70000, std::vector<uint8_t>(70000, 0)});
  // A negative destsize yields no output at all.
  cases.push_back({"NegativeDestsizeWritesNothing", BitStream().SingleHead(5, 'A').Bytes(), -3, {}});
  // Count 31 for the code-length code: lengths 20 to 31 take no part. The
  // character lengths 0 and 1 are followed by a zero run of 531 that
  // reaches past the last character code (count field 511). The position
  // code announces 15 lengths; the 15th takes no part.
  cases.push_back({"LengthsPastTheLastSymbolAreIgnored",
                   [] {
                     // Block size 3 with 31 code-length lengths: symbols 2 and 3 get length 1, 4
                     // to 18 are zero, and 19 to 30 are written but take no part.
                     BitStream s;
                     s.Put(3, 16).Put(31, 5).Lengths({0, 0, 1}).Put(0, 2).Length(1);
                     for (int i = 4; i < 19; ++i) s.Length(0);
                     for (int i = 19; i < 31; ++i) s.Length(5);
                     // Characters 0 and 1 get length 1 (codes 0 and 1); the zero run of 531 from
                     // index 2 would reach 533, past the 510 characters.
                     s.Put(511, 9).Put(1, 1).Put(1, 1).Put(0, 1).Put(511, 9);
                     // Position lengths: 1 for positions 0 and 1, zeros for 2 to 13, and the 15th
                     // length (7) lies past the 14 position symbols.
                     s.Put(15, 4).Lengths({1, 1});
                     for (int i = 2; i < 14; ++i) s.Length(0);
                     s.Length(7);
                     // The bits 0, 1, 1 decode as the characters 0, 1, 1.
                     s.Put(0b011, 3);
                     return s.Bytes();
                   }(),
                   3, {0, 1, 1}});
  // The count field allows a 511th character length; it takes no part.
  // Code-length symbols 5 (code 0), 2 (10) and 3 (11): lengths 1 and 1,
  // 508 zeros, then a length of 3 for the 511th position.
  cases.push_back({"A511thCharacterLengthIsIgnored",
                   BitStream()
                       .Put(2, 16)
                       .Put(6, 5).Lengths({0, 0, 2}).Put(0, 2).Lengths({2, 0, 1})
                       .Put(511, 9).Put(0b11, 2).Put(0b11, 2).Put(0b10, 2).Put(488, 9).Put(0b0, 1)
                       .Single(4, 0)
                       .Put(0b10, 2)
                       .Bytes(),
                   2, {1, 0}});
  // Each case is built once, when the suite is instantiated.
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lh5, Lh5StreamTest, ::testing::ValuesIn(StreamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream whose block head must be refused.
struct BadTableCase {
  const char* name;
  std::vector<uint8_t> stored;
};

class Lh5BadTableTest : public ::testing::TestWithParam<BadTableCase> {};

// Any of these heads must throw ELZHBadDecodeTable with the shared message before it writes 100
// bytes.
TEST_P(Lh5BadTableTest, RaisesBadDecodeTable) {
  try {
    ExpandBytes(GetParam().stored, 100);
    FAIL() << "decoded";
  } catch (const ELZHBadDecodeTable& e) {
    EXPECT_STREQ(e.what(), kBadDecodeTableMessage);
  }
}

// Code-length symbols run 0 to 18, characters 0 to 509 and positions 0 to 13, so 19, 510 and 14
// are out of range as single symbols. A lone 1-bit code leaves half the code space empty, and
// three zero lengths give no code at all.
INSTANTIATE_TEST_SUITE_P(
    Lh5, Lh5BadTableTest,
    ::testing::Values(
        BadTableCase{"SingleCodeLengthSymbolOutOfRange",
                     BitStream().Put(9, 16).Single(5, 19).Single(9, 'A').Single(4, 0).Bytes()},
        BadTableCase{"SingleCharacterOutOfRange", BitStream().SingleHead(9, 510).Bytes()},
        BadTableCase{"SinglePositionOutOfRange", BitStream().SingleHead(9, 'A', 14).Bytes()},
        BadTableCase{"CodeLengthAboveSixteen",
                     BitStream().Put(9, 16).Put(2, 5).Lengths({17, 17}).Bytes()},
        // 111 and thirteen 1 bits run off the 16-bit view: length 20.
        BadTableCase{"PositionLengthOfTwenty",
                     BitStream().Put(9, 16).Single(5, 0).Single(9, 'A').Put(2, 4).Put(0xFFFF, 16)
                         .Put(0, 16).Bytes()},
        BadTableCase{"CharacterCodeWithAGap",
                     BitStream().Put(9, 16).Put(5, 5).Lengths({0, 0, 0}).Put(0, 2).Lengths({1, 1})
                         .Put(1, 9).Put(0, 1).Bytes()},
        BadTableCase{"CodeLengthCodeWithoutCodes",
                     BitStream().Put(9, 16).Put(3, 5).Lengths({0, 0, 0}).Put(0, 2).Bytes()}),
    [](const auto& info) { return std::string(info.param.name); });

// With destsize 0 the decoder touches no input: the source stays at 0, InPos stays at the buffer
// start, and FinishCodecRun returns 0.
TEST(Lh5Expand, DestsizeZeroReadsNothing) {
  TCompThreadSafety state;
  MemoryStream source(BitStream().SingleHead(5, 'A').Bytes());
  MemoryStream dest;
  CodecRunGuard guard(state);
  BeginCodecRun(state, source, dest, static_cast<int32_t>(source.Size()), false, 0, nullptr);
  Lh5Expand(state, 0);
  EXPECT_EQ(source.Position(), 0);
  EXPECT_EQ(state.InPos, state.InBuffer.get());
  EXPECT_EQ(FinishCodecRun(state), 0u);
  EXPECT_EQ(dest.Size(), 0);
}

// A negative destsize still primes the view, taking two bytes, but writes nothing, neither to dest
// nor into OutBuffer.
TEST(Lh5Expand, NegativeDestsizeReadsOnlyTheTwoPrimingBytes) {
  TCompThreadSafety state;
  MemoryStream source(BitStream().SingleHead(5, 'A').Bytes());
  MemoryStream dest;
  CodecRunGuard guard(state);
  BeginCodecRun(state, source, dest, static_cast<int32_t>(source.Size()), false, 0, nullptr);
  Lh5Expand(state, -1);
  EXPECT_EQ(state.InPos - state.InBuffer.get(), 2);
  EXPECT_EQ(dest.Size() + (state.OutPos - state.OutBuffer.get()), 0);
}

// ---------------------------------------------------------------------------
// Round trips

struct RoundTripCase {
  // Case name for the test output.
  const char* name;
  // Bytes to encode and then expand.
  std::vector<uint8_t> data;
};

class Lh5RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

std::vector<RoundTripCase> RoundTripCases() {
  // 8192 random bytes, the distance the case name calls the full window.
  const std::vector<uint8_t> period8192 = RandomBytes(8192, 5);
  return {
      {"Empty", {}},
      {"OneByte", {0x7F}},
      {"TwoBytes", {0x00, 0xFF}},
      {"AllZeros", std::vector<uint8_t>(100000, 0)},
      {"LongZeroRun", std::vector<uint8_t>(4500000, 0)},
      {"RepeatedPair", Repeat(Bytes("ab"), 30001)},
      {"RepeatedShortPattern", Repeat(Bytes("GTA3 texture "), 50000)},
      {"EveryByteValue", Repeat([] {
                           std::vector<uint8_t> v(256);
                           for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
                           return v;
                         }(), 70000)},
      {"Text", Text(200000, 1)},
      {"Binary", Binary(200000, 2)},
      {"Random", RandomBytes(100000, 3)},
      {"RepeatsAtTheFullWindowDistance", Repeat(period8192, 8192 * 5 + 17)},
      {"ManyBlocksOfMixedData",
       Concat({Text(700000, 6), Binary(700000, 7), RandomBytes(150000, 8),
               std::vector<uint8_t>(300000, 0x20), Text(400000, 9)})},
  };
}

// The encoder output must expand back to data and use up every stored byte. For two or more bytes,
// growth is capped at an eighth plus 64: 100000 random bytes may store at most 112564.
TEST_P(Lh5RoundTripTest, ExpandsBackAndReadsTheWholeStream) {
  const std::vector<uint8_t>& data = GetParam().data;
  const std::vector<uint8_t> stored = Lh5Encode(data);
  const Expansion e = Expand(stored, static_cast<int32_t>(data.size()));
  EXPECT_TRUE(e.out == data) << "decoded " << e.out.size() << " of " << data.size() << " bytes";
  EXPECT_EQ(e.storedLeft, 0);
  if (data.size() >= 2) {
    // Empty and one-byte inputs are left out of the bound.
    EXPECT_LE(stored.size(), data.size() + data.size() / 8 + 64);
  }
}

// The same stream, scrambled with kKey and expanded with that key, must give the same data.
TEST_P(Lh5RoundTripTest, ExpandsBackFromScrambledStoredBytes) {
  const std::vector<uint8_t>& data = GetParam().data;
  std::vector<uint8_t> stored = Lh5Encode(data);
  constexpr int32_t kKey = 0x5A3C961F;
  tools::ScrambleWithKey(stored, kKey);
  EXPECT_TRUE(Expand(stored, static_cast<int32_t>(data.size()), kKey).out == data);
}

INSTANTIATE_TEST_SUITE_P(Lh5, Lh5RoundTripTest, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lh5Encode, CompressesRedundantData) {
  // 100000 zeros must fit under 100 bytes, and 200000 bytes of text must shrink below a third of
  // their size.
  EXPECT_LT(Lh5Encode(std::vector<uint8_t>(100000, 0)).size(), 100u);
  EXPECT_LT(Lh5Encode(Text(200000, 1)).size(), 200000u / 3);
}

// ---------------------------------------------------------------------------
// Damaged streams

// A damaged stream either has a bad table or yields destsize bytes and at
// most one match more.
void ExpectDamageContained(const std::vector<uint8_t>& stored, int32_t destsize,
                           const std::string& what) {
  try {
    const std::size_t size = ExpandBytes(stored, destsize).size();
    // A negative destsize counts as zero.
    const std::size_t floor = destsize < 0 ? 0 : static_cast<std::size_t>(destsize);
    EXPECT_GE(size, floor) << what;
    // Past destsize there is at most one match of up to 256 bytes, started one byte before the
    // end, which gives destsize + 255.
    EXPECT_LE(size, floor + 255) << what;
  } catch (const ELZHBadDecodeTable& e) {
    EXPECT_STREQ(e.what(), kBadDecodeTableMessage) << what;
  }
}

// Every prefix from empty up to one byte short of the whole stream.
TEST(Lh5Damage, StreamsCutAtEveryLength) {
  const std::vector<uint8_t> data = Concat({Text(3000, 11), Binary(1500, 12)});
  const std::vector<uint8_t> stored = Lh5Encode(data);
  for (std::size_t cut = 0; cut < stored.size(); ++cut) {
    ExpectDamageContained({stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut)},
                          static_cast<int32_t>(data.size()), "cut at " + std::to_string(cut));
  }
}

// Each byte gets both a one-bit flip (the bit chosen by its position mod 8) and a full inversion.
TEST(Lh5Damage, StreamsWithAFlippedByte) {
  const std::vector<uint8_t> data = Concat({Text(3000, 13), Binary(1500, 14)});
  const std::vector<uint8_t> stored = Lh5Encode(data);
  for (std::size_t at = 0; at < stored.size(); ++at) {
    for (const uint8_t flip : {static_cast<uint8_t>(1u << (at % 8)), uint8_t{0xFF}}) {
      std::vector<uint8_t> damaged = stored;
      damaged[at] ^= flip;
      ExpectDamageContained(damaged, static_cast<int32_t>(data.size()),
                            "flip " + std::to_string(flip) + " at " + std::to_string(at));
    }
  }
}

// 400 streams of 1 to 2999 random bytes; every 50th seed uses a destsize of -seed (0 for seed 0),
// the others use 1 to 24736 (255 * 97 + 1).
TEST(Lh5Damage, RandomBytesWithAnyDestsize) {
  const std::vector<uint8_t> sizes = RandomBytes(400, 20);
  for (uint32_t seed = 0; seed < 400; ++seed) {
    const std::vector<uint8_t> stored = RandomBytes(1 + seed * 7 % 3000, 1000 + seed);
    const int32_t destsize = seed % 50 == 0 ? -static_cast<int32_t>(seed) : sizes[seed] * 97 + 1;
    ExpectDamageContained(stored, destsize, "seed " + std::to_string(seed));
  }
}

// ---------------------------------------------------------------------------
// Independent lh5 decoders

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, only /usr/bin and /bin are searched.
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  // Using <= also tries the entry after the last ':'. find returns npos there, so end becomes the
  // length, and begin then passes it and ends the loop.
  while (begin <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(begin, end - begin)) / name;
    std::error_code ec;
    // An empty entry gives a bare name with no parent, which is skipped; the error_code form keeps
    // a bad directory from throwing.
    if (!candidate.parent_path().empty() && std::filesystem::is_regular_file(candidate, ec)) {
      return candidate.string();
    }
    begin = end + 1;
  }
  return std::nullopt;
}

class Lh5ExternalTest : public ::testing::TestWithParam<RoundTripCase> {};

// Skips unless both programs are found; otherwise it writes an lzh archive holding the encoder
// output, and each program must extract the exact data.
TEST_P(Lh5ExternalTest, LhasaAndBsdtarExpandTheEncoderOutput) {
  const std::optional<std::string> lhasa = FindProgram("lhasa");
  const std::optional<std::string> bsdtar = FindProgram("bsdtar");
  if (!lhasa || !bsdtar) GTEST_SKIP() << "needs the lhasa and bsdtar programs (packages lhasa, libarchive-tools)";

  const std::vector<uint8_t>& data = GetParam().data;
  ScratchDir dir;
  const std::string file = "member.bin";
  testing::WriteFileBytes(dir / "test.lzh", tools::WriteLzhArchive(file, data, Lh5Encode(data)));

  const std::filesystem::path out = dir / "out";
  std::filesystem::create_directory(out);
  // lhasa runs inside out, so the archive is named relative to it, and the member lands in out.
  const testing::RunResult l = testing::RunProgram(*lhasa, {"-xqf", "../test.lzh"}, out);
  EXPECT_EQ(l.exitCode, 0) << l.out << l.err;
  EXPECT_TRUE(testing::ReadFileBytes(out / file) == data) << "lhasa";

  // bsdtar runs in the scratch directory and writes the member to standard output, which is
  // compared byte for byte.
  const testing::RunResult b = testing::RunProgram(*bsdtar, {"-xOf", "test.lzh"}, dir.Path());
  EXPECT_EQ(b.exitCode, 0) << b.err;
  EXPECT_TRUE(std::vector<uint8_t>(b.out.begin(), b.out.end()) == data) << "bsdtar";
}

INSTANTIATE_TEST_SUITE_P(
    Lh5, Lh5ExternalTest,
    ::testing::Values(RoundTripCase{"OneByte", {'a'}},
                      RoundTripCase{"TwoBytes", {0, 1}},
                      RoundTripCase{"ThreeBytes", {1, 0, 1}},
                      RoundTripCase{"AllZeros", std::vector<uint8_t>(50000, 0)},
                      // Later blocks hold nothing but matches of 256 zeros.
                      RoundTripCase{"LongZeroRun", std::vector<uint8_t>(4500000, 0)},
                      RoundTripCase{"Text", Text(60000, 31)},
                      RoundTripCase{"RepeatsAtTheFullWindowDistance", Repeat(RandomBytes(8192, 32), 30000)},
                      RoundTripCase{"ManyBlocksOfMixedData",
                                    Concat({Text(300000, 33), Binary(300000, 34), RandomBytes(60000, 35)})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// LH5 entries of a mod archive

class Lh5EntryTest : public ::testing::Test {
 protected:
  // The entry is followed by one named "after", and both are expanded into one stream, so the
  // result also shows that reading past the LH5 entry finds the next one.
  std::vector<uint8_t> ExpandEntry(const tools::ModEntry& entry) {
    tools::ModArchive archive;
    archive.methodId = "LH5";
    archive.entries = {entry, Entry("after", Bytes("next entry"))};
    const auto path = dir_ / "mod.GTA3_Mod";
    testing::WriteFileBytes(path, tools::WriteModArchive(archive));
    MemoryStream dest;
    compress_.ExpandEntryToStream(path.string(), dest, entry.name);
    compress_.ExpandEntryToStream(path.string(), dest, "after");
    return dest.TakeBytes();
  }
  // An LH5 entry with the given name and data.
  static tools::ModEntry Entry(std::string name, std::vector<uint8_t> data) {
    tools::ModEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = kMethodLh5;
    return e;
  }

  ScratchDir dir_;
  TCompress compress_;
};

TEST_F(Lh5EntryTest, ExpandsWithItsChecksumAndTheNextEntryIsFound) {
  const std::vector<uint8_t> data = Concat({Text(30000, 41), Binary(30000, 42)});
  // The expected output is the entry's data followed by "next entry".
  EXPECT_TRUE(ExpandEntry(Entry("texture", data)) == Concat({data, Bytes("next entry")}));
}

TEST_F(Lh5EntryTest, LockedEntryExpandsWithItsKey) {
  const std::vector<uint8_t> data = Text(20000, 43);
  tools::ModEntry e = Entry("texture", data);
  // The lock and key are written with the entry, and TCompress gets the same key to expand it.
  e.lock = 2;
  e.key = 0x12345678;
  compress_.Key = e.key;
  EXPECT_TRUE(ExpandEntry(e) == Concat({data, Bytes("next entry")}));
}

TEST_F(Lh5EntryTest, BadTableOfAnOpenEntryIsReportedAsSuch) {
  tools::ModEntry e = Entry("texture", Bytes("AAAA"));
  // The stored bytes replace the encoded data with a head whose single character 510 is out of
  // range.
  e.stored = BitStream().SingleHead(4, 510).Bytes();
  EXPECT_THROW(ExpandEntry(e), ELZHBadDecodeTable);
}

// The same bad head in a locked entry, expanded with key 99, is reported as EInvalidKey rather
// than as a bad table.
TEST_F(Lh5EntryTest, BadTableOfALockedEntryMeansAWrongKey) {
  tools::ModEntry e = Entry("texture", Bytes("AAAA"));
  e.stored = BitStream().SingleHead(4, 510).Bytes();
  e.lock = 1;
  compress_.Key = 99;
  EXPECT_THROW(ExpandEntry(e), EInvalidKey);
}

}  // namespace
}  // namespace kestrel
