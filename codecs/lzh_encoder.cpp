#include <algorithm>
#include <cassert>

#include "codecs/lzh.h"
#include "codecs/lzh_model.h"

namespace kestrel {
namespace {

// For each upper position value, the first stream byte that starts with its
// prefix code; the code itself is that byte's top bits.
constexpr std::array<uint8_t, 64> kPosFirstByte = [] {
  std::array<uint8_t, 64> first{};
  for (int b = 255; b >= 0; --b) {
    first[PosUpperTable[static_cast<std::size_t>(b)]] = static_cast<uint8_t>(b);
  }
  return first;
}();

}  // namespace

LzhStreamWriter::LzhStreamWriter() { LzhInitTree(tree_); }

void LzhStreamWriter::PutBits(uint32_t bits, int count) {
  pending_ = (pending_ << count) | bits;
  pendingCount_ += count;
  while (pendingCount_ >= 8) {
    pendingCount_ -= 8;
    out_.push_back(static_cast<uint8_t>(pending_ >> pendingCount_));
  }
  pending_ &= (uint64_t{1} << pendingCount_) - 1;
}

void LzhStreamWriter::PutSymbol(int symbol) {
  // The code is the path from the root; collect it from the leaf upwards.
  // The tree is a Huffman tree over at most 0x8000 counts of at least 1,
  // which bounds its depth near 22, well inside 32 bits.
  uint32_t code = 0;
  int length = 0;
  for (int c = tree_.NodeParent[kLzhLeaf + symbol]; c != kLzhRoot; c = tree_.NodeParent[c]) {
    const int bit = c - tree_.NodeChild[tree_.NodeParent[c]];
    code |= static_cast<uint32_t>(bit) << length;
    ++length;
  }
  assert(length <= 32);
  PutBits(code, length);
  LzhUpdate(tree_, symbol);
}

void LzhStreamWriter::PutMatch(int length, int position) {
  assert(length >= kLzhMinMatch && length <= kLzhMaxMatch);
  assert(position >= 0 && position < kLzhWindowSize);
  PutSymbol(length + kLzhMatchSymbolBase);
  const uint8_t first = kPosFirstByte[static_cast<std::size_t>(position >> 6)];
  const int prefixLength = PosPrefixLenTable[first];
  PutBits(static_cast<uint32_t>(first >> (8 - prefixLength)), prefixLength);
  PutBits(static_cast<uint32_t>(position & 63), 6);
}

std::vector<uint8_t> LzhStreamWriter::Finish() {
  if (pendingCount_ > 0) PutBits(0, 8 - pendingCount_);
  return std::move(out_);
}

namespace {

constexpr int kHashBits = 15;
constexpr int kMaxChainSteps = 64;  // enough for most of the gain of a full search

inline uint32_t HashOf(const uint8_t* p) {
  const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

std::vector<uint8_t> LzhEncode(std::span<const uint8_t> data) {
  // The decoder's window starts as spaces, so the text is matched as if
  // those spaces came first. Only the ones it writes before its start
  // position count: other decoders may leave the rest unset.
  std::vector<uint8_t> text(kLzhStartPos, kLzhFillByte);
  text.insert(text.end(), data.begin(), data.end());
  const auto end = static_cast<int64_t>(text.size());

  // Hash chains over the last 4096 positions: head of each chain, and the
  // next older position with the same hash, kept in a ring.
  std::vector<int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<int64_t> older(kLzhWindowSize, -1);
  auto insert = [&](int64_t pos) {
    if (pos + kLzhMinMatch > end) return;
    const uint32_t h = HashOf(&text[static_cast<std::size_t>(pos)]);
    older[static_cast<std::size_t>(pos & kLzhWindowMask)] = head[h];
    head[h] = pos;
  };
  for (int64_t pos = 0; pos < kLzhStartPos; ++pos) insert(pos);

  LzhStreamWriter writer;
  int64_t i = kLzhStartPos;
  while (i < end) {
    const int64_t maxLength = std::min<int64_t>(kLzhMaxMatch, end - i);
    int64_t bestLength = 0;
    int64_t bestDistance = 0;
    if (maxLength >= kLzhMinMatch) {
      const uint8_t* const here = &text[static_cast<std::size_t>(i)];
      // A chain entry older than the window may have had its ring slot
      // reused, so the walk stops there.
      const int64_t oldest = i - kLzhWindowSize;
      int64_t j = head[HashOf(here)];
      for (int steps = kMaxChainSteps; j >= 0 && j >= oldest && steps > 0; --steps) {
        const uint8_t* const there = &text[static_cast<std::size_t>(j)];
        if (there[bestLength] == here[bestLength]) {
          int64_t length = 0;
          while (length < maxLength && there[length] == here[length]) ++length;
          if (length > bestLength) {
            bestLength = length;
            bestDistance = i - j;
            if (length == maxLength) break;
          }
        }
        j = older[static_cast<std::size_t>(j & kLzhWindowMask)];
      }
    }
    if (bestLength >= kLzhMinMatch) {
      writer.PutMatch(static_cast<int>(bestLength), static_cast<int>(bestDistance - 1));
      for (int64_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      writer.PutLiteral(text[static_cast<std::size_t>(i)]);
      insert(i);
      ++i;
    }
  }
  return writer.Finish();
}

}  // namespace kestrel
