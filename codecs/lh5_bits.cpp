/*
 * Slow paths of the LH5 bit reader take bytes one at a time through GetByte. Once input ends, the
 * count jumps to 64, so every later bit is zero.
 */
#include "codecs/lh5_bits.h"

namespace kestrel {

void Lh5TopUpSlow(TCompThreadSafety& state, Lh5BitWindow& bits, int wanted) {
  while (bits.BitCount < wanted) {
    if (!state.EndOfInput) {
      const uint8_t byte = GetByte(state);
      if (!state.EndOfInput) {
        bits.BitBuf |= static_cast<uint64_t>(byte) << (56 - bits.BitCount);
        bits.BitCount += 8;
        continue;
      }
    }
    bits.BitCount = 64;
  }
}

Lh5BitWindow Lh5RefillSlow(TCompThreadSafety& state, Lh5BitWindow bits) {
  Lh5TopUpSlow(state, bits, kLh5SymbolBits);
  return bits;
}

}  // namespace kestrel
