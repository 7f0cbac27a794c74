#pragma once
// Pieces of the LZH stream format shared by the decoder and the encoder: the
// constants, the adaptive code tree and the prefix code of the upper six
// position bits. Both directions must update the tree identically, symbol
// for symbol, or the streams stop matching.

#include <array>
#include <cstdint>
#include <vector>

#include "codecs/lzh_workspace.h"

namespace kestrel {

inline constexpr int kLzhWindowSize = 4096;
inline constexpr int kLzhWindowMask = kLzhWindowSize - 1;
inline constexpr int kLzhMaxMatch = 60;
inline constexpr int kLzhMinMatch = 3;
inline constexpr int kLzhSymbols = 314;  // 256 literals, then lengths 3..60
inline constexpr int kLzhNodes = 2 * kLzhSymbols - 1;
inline constexpr int kLzhRoot = kLzhNodes - 1;
inline constexpr int kLzhLeaf = kLzhNodes;  // NodeChild values from here on are leaves
inline constexpr uint16_t kLzhMaxFreq = 0x8000;
inline constexpr int kLzhStartPos = kLzhWindowSize - kLzhMaxMatch;
inline constexpr uint8_t kLzhFillByte = 0x20;
// Symbol of a match of the given length is length + this.
inline constexpr int kLzhMatchSymbolBase = 256 - kLzhMinMatch;

namespace lzh_detail {

// The upper six position bits have a fixed prefix code of 3 to 8 bits,
// handed out in increasing order; indexed by the first 8 stream bits.
constexpr uint8_t PrefixLenOfFirstByte(int b) {
  return b < 0x20 ? 3 : b < 0x50 ? 4 : b < 0x90 ? 5 : b < 0xC0 ? 6 : b < 0xF0 ? 7 : 8;
}

constexpr uint8_t UpperOfFirstByte(int b) {
  if (b < 0x20) return 0;
  if (b < 0x50) return static_cast<uint8_t>(1 + (b - 0x20) / 16);
  if (b < 0x90) return static_cast<uint8_t>(4 + (b - 0x50) / 8);
  if (b < 0xC0) return static_cast<uint8_t>(12 + (b - 0x90) / 4);
  if (b < 0xF0) return static_cast<uint8_t>(24 + (b - 0xC0) / 2);
  return static_cast<uint8_t>(48 + (b - 0xF0));
}

template <typename F>
constexpr std::array<uint8_t, 256> TableOf(F f) {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = f(b);
  return t;
}

}  // namespace lzh_detail

inline constexpr std::array<uint8_t, 256> PosUpperTable =
    lzh_detail::TableOf(lzh_detail::UpperOfFirstByte);
inline constexpr std::array<uint8_t, 256> PosPrefixLenTable =
    lzh_detail::TableOf(lzh_detail::PrefixLenOfFirstByte);

// The tree of a fresh stream: every symbol counted once.
void LzhInitTree(LzhTree& tree);

// Halves every leaf frequency and builds the internal nodes anew, so that the
// counts stay below 16 bits and old statistics fade.
void LzhRebuildTree(LzhTree& tree);

// Counts one occurrence of symbol s. A node whose count rises above its
// right-hand neighbours trades places with the last of them, which keeps
// the frequencies ordered and the tree a Huffman tree.
inline void LzhUpdate(LzhTree& tree, int s) {
  uint16_t* const freq = tree.NodeFreq;
  int16_t* const child = tree.NodeChild;
  int16_t* const parent = tree.NodeParent;
  if (freq[kLzhRoot] == kLzhMaxFreq) LzhRebuildTree(tree);
  int c = parent[kLzhLeaf + s];
  do {
    const uint16_t k = ++freq[c];
    if (k > freq[c + 1]) {
      int l = c + 1;
      while (k > freq[l + 1]) ++l;  // stops at the sentinel at the latest
      freq[c] = freq[l];
      freq[l] = k;
      const int i = child[c];
      parent[i] = static_cast<int16_t>(l);
      if (i < kLzhLeaf) parent[i + 1] = static_cast<int16_t>(l);
      const int j = child[l];
      child[l] = static_cast<int16_t>(i);
      parent[j] = static_cast<int16_t>(c);
      if (j < kLzhLeaf) parent[j + 1] = static_cast<int16_t>(c);
      child[c] = static_cast<int16_t>(j);
      c = l;
    }
    c = parent[c];
  } while (c != 0);  // only the root has parent 0
}

// Writes the LZH bit stream one token at a time: the encoder's back end,
// also used to build streams token by token.
class LzhStreamWriter {
 public:
  LzhStreamWriter();
  void PutLiteral(uint8_t byte) { PutSymbol(byte); }
  // position is the match distance minus one, 0..4095.
  void PutMatch(int length, int position);
  // Pads the last byte with zero bits and hands out the stream.
  std::vector<uint8_t> Finish();

 private:
  void PutSymbol(int symbol);
  void PutBits(uint32_t bits, int count);

  LzhTree tree_;
  std::vector<uint8_t> out_;
  uint64_t pending_ = 0;  // bits not yet written, right-aligned
  int pendingCount_ = 0;
};

}  // namespace kestrel
