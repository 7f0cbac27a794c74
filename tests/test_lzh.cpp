// The LZH method: the adaptive code tree, the bit stream format, expansion
// through the codec byte I/O, damaged input, and the encoder.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "codecs/lzh.h"
#include "codecs/lzh_model.h"
#include "modarchive/codec_io.h"
#include "modarchive/compress.h"
#include "modarchive/container.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"
#include "tools/mod_writer.h"

namespace kestrel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(std::string_view text) { return {text.begin(), text.end()}; }

Bytes Repeat(uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Sentences from a small vocabulary: text with the repeats of real prose.
Bytes PseudoText(std::size_t size, uint32_t seed) {
  static constexpr std::string_view kWords[] = {
      "the ",    "texture ", "of ",      "a ",     "car ",     "is ",       "replaced ",
      "with ",   "new ",     "pixels ",  "and ",   "archive ", "dictionary ", "entry ",
      "game ",   "file ",    "mod ",     "list ",  "Liberty ", "City ",     "by ",
      "night, ", "while ",   "bits. ",   "\r\n",   "Sector ",  "header ",   "palette "};
  Bytes out;
  const Bytes pick = testing::RandomBytes(size, seed);
  for (std::size_t i = 0; out.size() < size; ++i) {
    const auto& w = kWords[pick[i % pick.size()] % std::size(kWords)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

// Fixed-layout records with counters and small noise, like texture headers.
Bytes BinaryRecords(std::size_t count, uint32_t seed) {
  Bytes out;
  const Bytes noise = testing::RandomBytes(count * 4, seed);
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = static_cast<uint32_t>(i);
    const Bytes record = {0x15, 0x00, 0x00, 0x00,
                          static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x00, 0x00,
                          0x00, 0x01, 0x00, 0x01, noise[i * 4], noise[i * 4 + 1],
                          static_cast<uint8_t>(noise[i * 4 + 2] & 7), 0x00,
                          'r', 'a', 's', 't', 'e', 'r', 0x00, 0x00};
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

struct Expansion {
  Bytes bytes;
  uint32_t checksum = 0;
  int64_t inputRead = 0;  // stored bytes fetched from the source stream
  bool workspaceReleased = false;
};

// Runs the decoder the way the archive component does: buffered byte I/O
// over a source and a destination stream.
Expansion Expand(const Bytes& stored, int32_t destsize) {
  MemoryStream source(stored);
  MemoryStream dest;
  TCompThreadSafety state;
  BeginCodecRun(state, source, dest, static_cast<int32_t>(stored.size()), false, 0, {});
  const CodecRunGuard guard(state);
  LzhExpand(state, destsize);
  Expansion e;
  e.workspaceReleased = state.Lzh == nullptr;
  e.checksum = FinishCodecRun(state);
  e.bytes = dest.Bytes();
  e.inputRead = source.Position();
  return e;
}

// ---------------------------------------------------------------- round trips

struct RoundTripCase {
  const char* name;
  Bytes data;
  int maxStoredPercent = 0;  // 0: no bound; otherwise the encoder must find matches
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class LzhRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LzhRoundTrip, ExpandsToTheInputWithItsChecksum) {
  const Bytes& data = GetParam().data;
  const Bytes stored = LzhEncode(data);
  const Expansion e = Expand(stored, static_cast<int32_t>(data.size()));
  EXPECT_EQ(e.bytes, data);
  EXPECT_EQ(e.checksum, ByteSum(data));
  EXPECT_EQ(e.inputRead, static_cast<int64_t>(stored.size()))
      << "the last stored byte must carry bits of the last code";
  EXPECT_TRUE(e.workspaceReleased);
  if (GetParam().maxStoredPercent != 0) {
    const auto percent = static_cast<std::size_t>(GetParam().maxStoredPercent);
    EXPECT_LE(stored.size() * 100, data.size() * percent);
  }
}

Bytes PeriodicBlocks() {
  // A block repeated at exactly the window size: matches at the longest distance.
  const Bytes block = testing::RandomBytes(4096, 11);
  return Concat({block, block, block});
}

INSTANTIATE_TEST_SUITE_P(
    Lzh, LzhRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", {}},
        RoundTripCase{"OneByte", {0x41}},
        RoundTripCase{"OneSpace", {0x20}},
        RoundTripCase{"AllZeros", Repeat(0, 100000), 3},
        RoundTripCase{"LeadingSpacesMatchTheInitialWindow",
                      Concat({Repeat(' ', 5000), FromText("end")}), 3},
        RoundTripCase{"ShortPattern", [] {
                        Bytes b;
                        for (int i = 0; i < 30000; ++i) b.push_back("abcabd"[i % 6]);
                        return b;
                      }(), 5},
        RoundTripCase{"PseudoText", PseudoText(200000, 3), 45},
        RoundTripCase{"BinaryRecords", BinaryRecords(8000, 4), 40},
        RoundTripCase{"RandomBytes", testing::RandomBytes(70000, 5)},
        RoundTripCase{"PeriodicAtWindowSize", PeriodicBlocks(), 50},
        // Well over 100k symbols, nearly all literals: the tree is rebuilt several times.
        RoundTripCase{"ManySymbolsRebuildTheTree", [] {
                        Bytes b = testing::RandomBytes(250000, 6);
                        for (auto& x : b) x &= 0x3F;
                        return b;
                      }()}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- hand-checked streams
// In the fresh tree the node j = 314 + m has children 2m and 2m + 1, so the
// code of a symbol follows from its index: 'A' (65) is 111001101, 'B' (66)
// is 111001110, and length 5 (symbol 258) is 10001110.

struct StreamCase {
  const char* name;
  Bytes stored;
  int32_t destsize;
  Bytes expected;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class LzhKnownStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LzhKnownStream, ExpandsAsTheFormatSays) {
  const Expansion e = Expand(GetParam().stored, GetParam().destsize);
  EXPECT_EQ(e.bytes, GetParam().expected);
  EXPECT_EQ(e.checksum, ByteSum(e.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Lzh, LzhKnownStream,
    ::testing::Values(
        StreamCase{"LiteralInTheFreshTree", {0xE6, 0x80}, 1, FromText("A")},
        // Length 5, then position 0 as nine zero bits: the copy starts at the
        // byte before the start position, a space.
        StreamCase{"FirstSymbolMatchCopiesInitialSpaces", {0x8E, 0x00, 0x00}, 5, Repeat(' ', 5)},
        // The ninth bit of 'B' (a 0) is past the end of the input.
        StreamCase{"CodeCompletedWithZeroBits", {0xE7}, 1, FromText("B")},
        // Position 4032 is the prefix 11111111 and six zero bits, all missing.
        StreamCase{"PositionCompletedWithZeroBits", {0x8E, 0xFF}, 5, Repeat(' ', 5)},
        // After the input ends, zero bits decode to 't' (116 has the all-zero
        // code in the fresh tree) and then to a 59-byte match at position 0,
        // which is completed although it runs past Destsize.
        StreamCase{"DecodingGoesOnAfterTheInputEnds", {0xE7}, 3,
                   Concat({FromText("B"), Repeat('t', 60)})}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- token streams

struct Token {
  int length = 0;  // 0 for a literal
  int position = 0;
  uint8_t literal = 0;
};

Token Lit(uint8_t b) { return {0, 0, b}; }
Token Match(int length, int position) { return {length, position, 0}; }

Bytes Write(const std::vector<Token>& tokens) {
  LzhStreamWriter writer;
  for (const Token& t : tokens) {
    if (t.length == 0) writer.PutLiteral(t.literal);
    else writer.PutMatch(t.length, t.position);
  }
  return writer.Finish();
}

struct TokenCase {
  const char* name;
  std::vector<Token> tokens;
  int32_t destsize;
  Bytes expected;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class LzhTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LzhTokens, ExpandToTheirBytes) {
  EXPECT_EQ(Expand(Write(GetParam().tokens), GetParam().destsize).bytes, GetParam().expected);
}

TokenCase FullWindowDistance() {
  const Bytes history = testing::RandomBytes(4096, 12);
  std::vector<Token> tokens;
  for (uint8_t b : history) tokens.push_back(Lit(b));
  tokens.push_back(Match(7, 4095));
  return {"MatchAtTheFullWindowDistance", tokens, 4096 + 7,
          Concat({history, Bytes(history.begin(), history.begin() + 7)})};
}

INSTANTIATE_TEST_SUITE_P(
    Lzh, LzhTokens,
    ::testing::Values(
        TokenCase{"LiteralThenLongestMatchAtPositionZero", {Lit('A'), Match(60, 0)}, 61,
                  Repeat('A', 61)},
        TokenCase{"DestsizeReachedInsideAMatch", {Lit('A'), Match(60, 0), Lit('Z')}, 10,
                  Repeat('A', 61)},
        TokenCase{"OverlappingMatchRepeatsItsOwnOutput", {Lit('x'), Lit('y'), Match(7, 1)}, 9,
                  FromText("xyxyxyxyx")},
        // Positions 4036..4095 have not been written yet; they hold spaces too.
        TokenCase{"UnwrittenWindowTailReadsAsSpaces", {Match(5, 4095)}, 5, Repeat(' ', 5)},
        TokenCase{"MatchReachingBackIntoTheInitialSpaces", {Lit('a'), Match(4, 2)}, 5,
                  FromText("a  a ")},
        FullWindowDistance()),
    [](const auto& info) { return std::string(info.param.name); });

uint32_t Fnv1a(const Bytes& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// Both directions share one tree model, so a round trip cannot show that the
// model is the published one. These bytes were checked once against a
// decoder of the format written independently, which expanded them to the
// same output; 40000 symbols take the tree through its first rebuild.
TEST(LzhStreamFormat, TokensAcrossARebuildGiveTheKnownStream) {
  std::vector<Token> tokens;
  uint32_t x = 1;
  for (int n = 0; n < 40000; ++n) {
    x = x * 1664525u + 1013904223u;
    if (n % 4 == 3) {
      tokens.push_back(Match(3 + static_cast<int>((x >> 8) % 58), static_cast<int>((x >> 16) & 4095)));
    } else {
      tokens.push_back(Lit(static_cast<uint8_t>(x >> 24)));
    }
  }
  const Bytes stored = Write(tokens);
  EXPECT_EQ(stored.size(), 57472u);
  EXPECT_EQ(Fnv1a(stored), 0xf945b9a2u);
  EXPECT_EQ(Expand(stored, 343862).bytes.size(), 343862u);
}

// --------------------------------------------------------- the adaptive tree

// The ordering and shape every update and rebuild must keep.
void ExpectWellFormed(const LzhTree& t) {
  uint32_t leafSum = 0;
  int leaves = 0;
  for (int n = 0; n < kLzhNodes; ++n) {
    if (n + 1 < kLzhNodes) {
      ASSERT_LE(t.NodeFreq[n], t.NodeFreq[n + 1]) << "node " << n;
    }
    const int c = t.NodeChild[n];
    if (c >= kLzhLeaf) {
      ASSERT_EQ(t.NodeParent[c], n) << "leaf of symbol " << c - kLzhLeaf;
      leafSum += t.NodeFreq[n];
      ++leaves;
    } else {
      ASSERT_LT(c + 1, n);
      ASSERT_EQ(t.NodeFreq[n], t.NodeFreq[c] + t.NodeFreq[c + 1]) << "node " << n;
      ASSERT_EQ(t.NodeParent[c], n);
      ASSERT_EQ(t.NodeParent[c + 1], n);
    }
  }
  ASSERT_EQ(leaves, kLzhSymbols);
  ASSERT_EQ(t.NodeFreq[kLzhRoot], leafSum);
  ASSERT_EQ(t.NodeFreq[kLzhNodes], 0xFFFF);
}

TEST(LzhTree, FirstRebuildComesWithThe32455thSymbol) {
  LzhTree tree;
  LzhInitTree(tree);
  EXPECT_EQ(tree.NodeFreq[kLzhRoot], 314);
  // Round robin over all symbols: after 32454 of them, symbols 0..111 have
  // been counted 104 times and the rest 103, so the root stands at 0x8000.
  for (int n = 0; n < 32454; ++n) LzhUpdate(tree, n % kLzhSymbols);
  EXPECT_EQ(tree.NodeFreq[kLzhRoot], 0x8000);
  // The next update halves first: leaf counts 105 and 104 become 53 and 52,
  // 112 * 53 + 202 * 52 = 16440, plus the symbol just counted.
  LzhUpdate(tree, 32454 % kLzhSymbols);
  EXPECT_EQ(tree.NodeFreq[kLzhRoot], 16441);
  ExpectWellFormed(tree);
}

TEST(LzhTree, StaysOrderedThroughUpdatesAndRebuilds) {
  LzhTree tree;
  LzhInitTree(tree);
  ExpectWellFormed(tree);
  // Skewed symbols move leaves far and make rebuilds reorder the tree.
  const Bytes pick = testing::RandomBytes(200000, 21);
  int rebuilds = 0;
  for (std::size_t n = 0; n < pick.size(); ++n) {
    const int s = n % 3 == 0 ? pick[n] % 8 : (pick[n] * 7 + static_cast<int>(n)) % kLzhSymbols;
    const uint16_t before = tree.NodeFreq[kLzhRoot];
    LzhUpdate(tree, s);
    if (tree.NodeFreq[kLzhRoot] < before) {
      ++rebuilds;
      ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(tree)) << "after rebuild " << rebuilds;
    }
  }
  EXPECT_GE(rebuilds, 5);
  ExpectWellFormed(tree);
}

// --------------------------------------------------------- sizes and limits

class LzhNothingToProduce : public ::testing::TestWithParam<int32_t> {};

TEST_P(LzhNothingToProduce, ReadsAndWritesNothing) {
  const Expansion e = Expand(LzhEncode(FromText("some data")), GetParam());
  EXPECT_TRUE(e.bytes.empty());
  EXPECT_EQ(e.checksum, 0u);
  EXPECT_EQ(e.inputRead, 0);
  EXPECT_TRUE(e.workspaceReleased);
}

INSTANTIATE_TEST_SUITE_P(Lzh, LzhNothingToProduce, ::testing::Values(0, -1, INT_MIN));

TEST(LzhExpand, ReleasesItsWorkspaceWhenTheOutputIsRefused) {
  const Bytes stored = LzhEncode(PseudoText(1000, 8));
  MemoryStream source(stored);
  MemoryStream dest;
  TCompThreadSafety state;
  BeginCodecRun(state, source, dest, static_cast<int32_t>(stored.size()), false, 0, {}, 100);
  const CodecRunGuard guard(state);
  EXPECT_THROW(LzhExpand(state, 1000), EUnableToCompress);
  EXPECT_EQ(state.Lzh, nullptr);
}

TEST(LzhExpand, TakesEveryByteAsZeroOnceTheInputIsCancelled) {
  // A progress handler that cancels at the first refill leaves the block it
  // read in the buffer; the decoder must still see only zero bits.
  const Bytes stored = LzhEncode(PseudoText(5000, 9));
  MemoryStream source(stored);
  MemoryStream dest;
  TCompThreadSafety state;
  BeginCodecRun(state, source, dest, static_cast<int32_t>(stored.size()), false, 0,
                [](int32_t& percent) { percent = -1; });
  const CodecRunGuard guard(state);
  LzhExpand(state, 5000);
  FinishCodecRun(state);
  EXPECT_EQ(dest.Bytes(), Expand({}, 5000).bytes);
}

// ------------------------------------------------------------ damaged input

void ExpectBoundedOutput(const Bytes& stored, int32_t destsize) {
  const Expansion e = Expand(stored, destsize);
  ASSERT_GE(e.bytes.size(), static_cast<std::size_t>(destsize));
  ASSERT_LE(e.bytes.size(), static_cast<std::size_t>(destsize) + kLzhMaxMatch - 1);
  ASSERT_EQ(e.checksum, ByteSum(e.bytes));
  ASSERT_TRUE(e.workspaceReleased);
}

TEST(LzhDamage, EveryTruncationExpandsToDestsize) {
  const Bytes data = Concat({PseudoText(1500, 31), BinaryRecords(40, 32)});
  const Bytes stored = LzhEncode(data);
  const auto size = static_cast<int32_t>(data.size());
  for (std::size_t cut = 0; cut <= stored.size(); ++cut) {
    const Bytes head(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_NO_FATAL_FAILURE(ExpectBoundedOutput(head, size)) << "cut at " << cut;
  }
}

TEST(LzhDamage, FlippedBytesExpandToDestsize) {
  const Bytes data = Concat({PseudoText(1500, 33), BinaryRecords(40, 34)});
  const Bytes stored = LzhEncode(data);
  const auto size = static_cast<int32_t>(data.size());
  for (std::size_t pos = 0; pos < stored.size(); ++pos) {
    for (uint8_t mask : {0x01, 0x5A, 0xFF}) {
      Bytes damaged = stored;
      damaged[pos] ^= mask;
      ASSERT_NO_FATAL_FAILURE(ExpectBoundedOutput(damaged, size)) << "byte " << pos;
    }
  }
}

TEST(LzhDamage, RandomStreamsExpandToAnyDestsize) {
  uint32_t seed = 40;
  for (std::size_t length : {0u, 1u, 2u, 17u, 300u, 9000u}) {
    for (int32_t destsize : {1, 59, 60, 4096, 8193, 300000}) {
      ASSERT_NO_FATAL_FAILURE(ExpectBoundedOutput(testing::RandomBytes(length, ++seed), destsize))
          << length << " bytes, Destsize " << destsize;
    }
  }
}

// --------------------------------------------------------- through archives

TEST(LzhArchive, EntriesExpandAndTheWalkGoesOnAfterThem) {
  tools::ModArchive archive;
  archive.methodId = "LZH";
  const Bytes text = PseudoText(30000, 51);
  const Bytes records = BinaryRecords(3000, 52);
  const auto entry = [](std::string name, Bytes data, uint8_t method) {
    tools::ModEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    return e;
  };
  tools::ModEntry locked = entry("locked", text, kMethodLzh);
  locked.lock = 2;
  locked.key = 0x1234567;
  archive.entries = {entry("first.txt", text, kMethodLzh), entry("second.bin", records, kMethodLzh),
                     locked, entry("last", FromText("stored"), kMethodStored)};
  const testing::ScratchDir dir;
  const auto path = dir / "lzh.GTA3_Mod";
  testing::WriteFileBytes(path, tools::WriteModArchive(archive));

  TCompress compress;
  compress.Key = 0x1234567;
  const auto expand = [&](const std::string& name) {
    MemoryStream dest;
    compress.ExpandEntryToStream(path.string(), dest, name);
    return dest.Bytes();
  };
  EXPECT_EQ(expand("first.txt"), text);
  EXPECT_EQ(expand("SECOND.BIN"), records);
  EXPECT_EQ(expand("locked"), text);
  EXPECT_EQ(expand("last"), FromText("stored"));
}

}  // namespace
}  // namespace kestrel
