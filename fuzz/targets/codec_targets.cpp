// The decoders alone, the LH5 table builder, and encode-decode round trips.

#include <algorithm>
#include <array>
#include <memory>

#include "codecs/lh5.h"
#include "codecs/lh5_tables.h"
#include "codecs/lzh.h"
#include "fuzz/targets/bodies.h"
#include "fuzz/targets/support.h"
#include "modarchive/codec_io.h"
#include "modarchive/compress.h"
#include "modarchive/compress_errors.h"
#include "modarchive/container.h"
#include "modarchive/methods.h"
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "tools/mod_writer.h"

namespace kestrel::fuzz {
namespace {

std::string Describe(const Expansion& e) {
  return e.failure.empty() ? "expanded " + std::to_string(e.bytes.size()) + " bytes" : e.failure;
}

// Up to this Destsize a stream is decoded a second time, read in pieces;
// bounded so that long runs on the zero bits after the input, slow for LZH
// (a scan of the code tree per symbol), are not paid twice.
constexpr int32_t kTrickleLimit = 1 << 14;

// The same stream through the same state twice, once read whole and once in
// small pieces: the decoders' fast and slow input paths must agree, and no
// state may carry over from one run to the next.
Expansion ExpandTwice(Codec codec, std::span<const uint8_t> stored, int32_t destsize) {
  TCompThreadSafety state;
  const Expansion whole = Expand(state, codec, stored, destsize, false);
  if (destsize <= kTrickleLimit) {
    const Expansion pieces = Expand(state, codec, stored, destsize, true);
    Check(whole == pieces, "reading the input in small pieces changed the result");
  }
  if (whole.failure.empty()) {
    Check(whole.checksum == ByteSum(whole.bytes), "checksum is not the sum of the bytes written");
  }
  return whole;
}

// Output bounds of a decoder told to produce destsize bytes.
void CheckProduced(const Expansion& e, int32_t destsize, int64_t overrun) {
  const auto produced = static_cast<int64_t>(e.bytes.size());
  if (destsize <= 0) {
    Check(produced == 0, "wrote bytes for a Destsize of 0 or less");
    return;
  }
  Check(produced <= destsize + overrun, "wrote more than Destsize plus one match");
  if (e.failure.empty()) Check(produced >= destsize, "stopped before Destsize");
}

}  // namespace

std::string RleTarget(std::span<const uint8_t> data) {
  const Expansion e = ExpandTwice(Codec::Rle, data, 0);
  Check(e.failure.empty(), "the run-length decoder raised " + e.failure);
  // Two stored bytes give at most 254 expanded ones.
  Check(e.bytes.size() <= 127 * data.size() + 1, "more output than the input can code");
  return Describe(e);
}

std::string LzhTarget(std::span<const uint8_t> data) {
  const int32_t destsize = DecodeDestsize(data, kLzhDestsizeBits);
  const auto stream = data.subspan(std::min(data.size(), kDestsizeFieldSize));
  const Expansion e = ExpandTwice(Codec::Lzh, stream, destsize);
  Check(e.failure.empty(), "the LZH decoder raised " + e.failure);
  CheckProduced(e, destsize, kLzhOverrun);
  return Describe(e);
}

std::string Lh5Target(std::span<const uint8_t> data) {
  const int32_t destsize = DecodeDestsize(data, kLh5DestsizeBits);
  const auto stream = data.subspan(std::min(data.size(), kDestsizeFieldSize));
  const Expansion e = ExpandTwice(Codec::Lh5, stream, destsize);
  Check(e.failure.empty() ||
            e.failure == std::string("ELZHBadDecodeTable: ") + kBadDecodeTableMessage,
        "the LH5 decoder raised " + e.failure);
  CheckProduced(e, destsize, kLh5Overrun);
  return Describe(e);
}

namespace {

constexpr int kMaxCodeLength = 16;
constexpr std::size_t kMaxSymbols = 510;
constexpr std::size_t kTreeSize = 1020;
constexpr uint16_t kPoison = 0xFFFF;

// Canonical codes: by length, then by symbol. Empty unless every length is
// at most 16 and together they fill the code space exactly.
std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths) {
  std::array<uint32_t, kMaxCodeLength + 1> count{};
  for (const uint8_t length : lengths) {
    if (length > kMaxCodeLength) return {};
    ++count[length];
  }
  uint64_t space = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) space += uint64_t{count[l]} << (kMaxCodeLength - l);
  if (space != uint64_t{1} << kMaxCodeLength) return {};
  std::array<uint32_t, kMaxCodeLength + 2> next{};
  uint32_t code = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    code = (code + count[l - 1] * (l > 1 ? 1u : 0u)) << 1;
    next[l] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

}  // namespace

std::string Lh5TableTarget(std::span<const uint8_t> data) {
  if (data.empty()) return "no input";
  const int tableBits = 1 + data[0] % 12;
  const auto lengths = data.subspan(1, std::min(data.size() - 1, kMaxSymbols));
  const std::size_t symbols = lengths.size();

  auto ws = std::make_unique<Lh5Workspace>();
  std::fill(std::begin(ws->TreeLeft), std::end(ws->TreeLeft), kPoison);
  std::fill(std::begin(ws->TreeRight), std::end(ws->TreeRight), kPoison);
  std::vector<uint16_t> table(std::size_t{1} << tableBits, kPoison);

  const std::vector<uint32_t> codes = CanonicalCodes(lengths);
  try {
    Lh5MakeTable(*ws, lengths, tableBits, table);
  } catch (const ELZHBadDecodeTable&) {
    Check(codes.empty(), "a complete prefix code was rejected");
    Check(std::all_of(table.begin(), table.end(), [](uint16_t v) { return v == kPoison; }),
          "a rejected code wrote to the table");
    return "rejected";
  }
  Check(!codes.empty(), "lengths that are no complete prefix code were accepted");

  // Every table entry is a symbol or a node, and every code of a symbol
  // leads to that symbol the way the decoders walk: table first, then one
  // tree step per bit after the table's.
  for (const uint16_t entry : table) {
    Check(entry < kTreeSize && entry != kPoison, "table entry left unset or out of range");
  }
  for (std::size_t s = 0; s < symbols; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    if (length <= tableBits) {
      const uint32_t first = codes[s] << (tableBits - length);
      const uint32_t last = (codes[s] + 1) << (tableBits - length);
      Check(std::all_of(table.begin() + first, table.begin() + last,
                        [s](uint16_t v) { return v == s; }),
            "a short code does not fill its run of table entries");
    }
    const uint32_t view = codes[s] << (kMaxCodeLength - length);
    unsigned entry = table[view >> (kMaxCodeLength - tableBits)];
    unsigned bit = 1u << (kMaxCodeLength - 1 - tableBits);
    int steps = 0;
    while (entry >= symbols) {
      Check(entry < kTreeSize, "tree walk left the node arrays");
      Check(++steps <= length - tableBits, "tree walk longer than the code");
      entry = (view & bit) != 0 ? ws->TreeRight[entry] : ws->TreeLeft[entry];
      bit >>= 1;
    }
    Check(entry == s, "a code decodes to another symbol");
    Check(length > tableBits || steps == 0, "a short code went through the tree");
  }
  return "built";
}

std::string RoundTripTarget(std::span<const uint8_t> data) {
  struct Method {
    Codec codec;
    uint8_t index;
    std::vector<uint8_t> (*encode)(std::span<const uint8_t>);
  };
  const std::array<Method, 3> methods = {{{Codec::Rle, kMethodRle, RleEncode},
                                          {Codec::Lzh, kMethodLzh, LzhEncode},
                                          {Codec::Lh5, kMethodLh5, Lh5Encode}}};
  const auto size = static_cast<int32_t>(data.size());
  tools::ModArchive archive;
  TCompThreadSafety state;
  for (const Method& m : methods) {
    const std::vector<uint8_t> stored = m.encode(data);
    const Expansion e = Expand(state, m.codec, stored, size, false);
    Check(e.failure.empty(), "decoding an encoder's output raised " + e.failure);
    Check(e.bytes.size() == data.size() && std::equal(e.bytes.begin(), e.bytes.end(), data.begin()),
          "decoding an encoder's output gave other bytes");

    // The same stream as a locked, scrambled entry of a mod archive.
    tools::ModEntry entry;
    entry.name = std::string(kMethodIds[m.index]);
    entry.data.assign(data.begin(), data.end());
    entry.method = m.index;
    entry.lock = 2;
    entry.key = kFuzzKey;
    entry.stored = stored;
    tools::ScrambleWithKey(*entry.stored, kFuzzKey);
    archive.entries.push_back(std::move(entry));
  }

  MemoryStream file(tools::WriteModArchive(archive));
  TCompress compress;
  compress.Key = kFuzzKey;
  std::size_t visited = 0;
  compress.WalkEntries(file, [&](Stream& f, const EntryHeader& header, const std::string& name,
                                 const std::string&) {
    MemoryStream out;
    try {
      compress.ExpandEntry(out, f, header, "NON");
    } catch (const KestrelError& failure) {
      Fail("the locked " + name + " entry raised " + failure.what());
    }
    Check(out.Bytes().size() == data.size() &&
              std::equal(out.Bytes().begin(), out.Bytes().end(), data.begin()),
          "the locked " + name + " entry expanded to other bytes");
    ++visited;
  });
  // An archive of empty entries sums to TotalSize 0 and shows no entry.
  Check(visited == (data.empty() ? 0 : methods.size()), "the walk missed an entry");
  return "round trip of " + std::to_string(data.size()) + " bytes";
}

}  // namespace kestrel::fuzz
