#include "codecs/lzh.h"

#include <cstring>
#include <memory>

#include "codecs/lzh_model.h"
#include "modarchive/codec_io.h"

namespace kestrel {

void LzhInitTree(LzhTree& tree) {
  for (int s = 0; s < kLzhSymbols; ++s) {
    tree.NodeFreq[s] = 1;
    tree.NodeChild[s] = static_cast<int16_t>(kLzhLeaf + s);
    tree.NodeParent[kLzhLeaf + s] = static_cast<int16_t>(s);
  }
  for (int i = 0, j = kLzhSymbols; j < kLzhNodes; i += 2, ++j) {
    tree.NodeFreq[j] = static_cast<uint16_t>(tree.NodeFreq[i] + tree.NodeFreq[i + 1]);
    tree.NodeChild[j] = static_cast<int16_t>(i);
    tree.NodeParent[i] = tree.NodeParent[i + 1] = static_cast<int16_t>(j);
  }
  tree.NodeFreq[kLzhNodes] = 0xFFFF;
  tree.NodeParent[kLzhRoot] = 0;
}

void LzhRebuildTree(LzhTree& tree) {
  uint16_t* const freq = tree.NodeFreq;
  int16_t* const child = tree.NodeChild;
  int16_t* const parent = tree.NodeParent;

  // Leaves to the front, in their old order, with halved counts.
  int j = 0;
  for (int i = 0; i < kLzhNodes; ++i) {
    if (child[i] >= kLzhLeaf) {
      freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
      child[j] = child[i];
      ++j;
    }
  }
  // Pair the two lowest nodes left, and insert the sum after every node of
  // equal frequency so the order stays sorted.
  for (int i = 0, k = kLzhSymbols; k < kLzhNodes; i += 2, ++k) {
    const auto f = static_cast<uint16_t>(freq[i] + freq[i + 1]);
    int l = k - 1;
    while (freq[l] > f) --l;  // stops at i + 1 at the latest
    ++l;
    const auto moved = static_cast<std::size_t>(k - l);
    std::memmove(&freq[l + 1], &freq[l], moved * sizeof freq[0]);
    std::memmove(&child[l + 1], &child[l], moved * sizeof child[0]);
    freq[l] = f;
    child[l] = static_cast<int16_t>(i);
  }
  for (int n = 0; n < kLzhNodes; ++n) {
    const int c = child[n];
    parent[c] = static_cast<int16_t>(n);
    if (c < kLzhLeaf) parent[c + 1] = static_cast<int16_t>(n);
  }
}

namespace {

// Tops the bit buffer up to at least 57 bits. Bytes after the end of the
// input read as zero, so a truncated stream goes on as zero bits.
void LzhRefill(TCompThreadSafety& state, LzhWorkspace& ws) {
  uint64_t buf = ws.LzhBitBuf;
  unsigned count = ws.LzhBitCount;
  while (count <= 56) {
    uint8_t b = GetByte(state);
    if (state.EndOfInput) b = 0;
    buf |= uint64_t{b} << (56 - count);
    count += 8;
  }
  ws.LzhBitBuf = buf;
  ws.LzhBitCount = static_cast<uint8_t>(count);
}

inline unsigned LzhReadBit(TCompThreadSafety& state, LzhWorkspace& ws) {
  if (ws.LzhBitCount == 0) [[unlikely]] LzhRefill(state, ws);
  const auto bit = static_cast<unsigned>(ws.LzhBitBuf >> 63);
  ws.LzhBitBuf <<= 1;
  --ws.LzhBitCount;
  return bit;
}

// The next n bits (1..8), first bit most significant.
inline unsigned LzhReadBits(TCompThreadSafety& state, LzhWorkspace& ws, unsigned n) {
  if (ws.LzhBitCount < n) LzhRefill(state, ws);
  const auto bits = static_cast<unsigned>(ws.LzhBitBuf >> (64 - n));
  ws.LzhBitBuf <<= n;
  ws.LzhBitCount = static_cast<uint8_t>(ws.LzhBitCount - n);
  return bits;
}

inline unsigned LzhReadByte(TCompThreadSafety& state, LzhWorkspace& ws) {
  return LzhReadBits(state, ws, 8);
}

inline int LzhDecodeChar(TCompThreadSafety& state, LzhWorkspace& ws) {
  const int16_t* const child = ws.Tree.NodeChild;
  int c = child[kLzhRoot];
  while (c < kLzhLeaf) c = child[c + static_cast<int>(LzhReadBit(state, ws))];
  const int s = c - kLzhLeaf;
  LzhUpdate(ws.Tree, s);
  return s;
}

// A position is a prefix code of its upper six bits followed by its lower
// six bits; the first byte read holds the whole prefix and the start of the
// lower bits.
inline int LzhDecodePosition(TCompThreadSafety& state, LzhWorkspace& ws) {
  const unsigned b = LzhReadByte(state, ws);
  const unsigned upper = PosUpperTable[b];
  const unsigned extra = PosPrefixLenTable[b] - 2u;
  const unsigned e = LzhReadBits(state, ws, extra);
  return static_cast<int>((upper << 6) | (((b << extra) | e) & 63u));
}

// Frees the working arrays on every way out of an expansion.
struct LzhWorkspaceRelease {
  TCompThreadSafety& state;
  ~LzhWorkspaceRelease() { state.Lzh.reset(); }
};

}  // namespace

void LzhExpand(TCompThreadSafety& state, int32_t destsize) {
  if (destsize <= 0) return;
  state.Lzh = std::make_unique<LzhWorkspace>();
  const LzhWorkspaceRelease release{state};
  LzhWorkspace& ws = *state.Lzh;
  LzhInitTree(ws.Tree);
  ws.LzhBitBuf = 0;
  ws.LzhBitCount = 0;
  // The whole ring starts as spaces, also the tail that a well-formed
  // stream writes before it ever reads it.
  std::memset(ws.Window, kLzhFillByte, sizeof ws.Window);

  uint8_t* const window = ws.Window;
  int r = kLzhStartPos;
  int64_t produced = 0;  // a last match may run past INT32_MAX
  while (produced < destsize) {
    const int s = LzhDecodeChar(state, ws);
    if (s < 256) {
      const auto byte = static_cast<uint8_t>(s);
      PutByte(state, byte);
      window[r] = byte;
      r = (r + 1) & kLzhWindowMask;
      ++produced;
    } else {
      const int from = r - LzhDecodePosition(state, ws) - 1;
      const int length = s - kLzhMatchSymbolBase;
      // Byte by byte: a source overlapping the bytes being written repeats them.
      for (int k = 0; k < length; ++k) {
        const uint8_t x = window[(from + k) & kLzhWindowMask];
        PutByte(state, x);
        window[r] = x;
        r = (r + 1) & kLzhWindowMask;
      }
      produced += length;
    }
  }
}

}  // namespace kestrel
