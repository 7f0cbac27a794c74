#pragma once
// Working memory of the LZH coder: the adaptive code tree, the history ring
// and the bit input of the decoder.

#include <cstdint>

namespace kestrel {

// The adaptive Huffman tree of 314 symbols. Nodes are kept ordered by
// frequency; the children of an internal node n are NodeChild[n] (bit 0) and
// NodeChild[n] + 1 (bit 1); a NodeChild value of 627 or more marks the leaf
// of symbol value - 627.
struct LzhTree {
  uint16_t NodeFreq[628];    // [627] is a sentinel above every frequency
  int16_t NodeChild[628];
  int16_t NodeParent[942];   // [0..626] parent of a node, [627..940] leaf of a symbol
};

struct LzhWorkspace {
  LzhTree Tree;
  uint8_t Window[4096];
  // Bits not yet used, the next one in the most significant bit. Wider than
  // a byte refill needs so that refills come once per several input bytes.
  uint64_t LzhBitBuf;
  uint8_t LzhBitCount;  // valid bits in LzhBitBuf, 0..64
};

}  // namespace kestrel
