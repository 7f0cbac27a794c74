#pragma once
// The LH5 bit reader: a 64-bit window on the stream, read most significant
// bit first, whose top 16 bits are always known so that a code can be looked
// up before its length is. After the input ends the stream goes on with zero
// bits and no further byte is asked for.
//
// Two ways of topping up: Lh5FillBuf takes one byte through GetByte whenever
// fewer than 16 bits are known, so it reads exactly what a 16-bit window
// needs; Lh5Refill, used once per symbol by the decoder loop, takes up to
// eight bytes at once straight from the input buffer. Both see the same bit
// sequence, so what is decoded does not depend on which one ran.

#include <bit>
#include <cstdint>
#include <cstring>

#include "codecs/lh5_workspace.h"
#include "modarchive/codec_io.h"

namespace kestrel {

// Bits known after Lh5Refill: enough for a character code, a position code
// and its extra bits (16 + 16 + 12) without looking again.
inline constexpr int kLh5SymbolBits = 48;

// Before the first Lh5FillBuf(16): a view of 16 zero bits that it drops.
inline void Lh5ResetBits(Lh5BitWindow& bits) {
  bits.BitBuf = 0;
  bits.BitCount = 16;
}

// The next 16 bits of the stream, the first one at bit 15.
inline uint16_t Lh5View(const Lh5BitWindow& bits) {
  return static_cast<uint16_t>(bits.BitBuf >> 48);
}

// Drops n known bits (n <= BitCount) without taking any input.
inline void Lh5Skip(Lh5BitWindow& bits, int n) {
  bits.BitBuf <<= n;
  bits.BitCount -= n;
}

// Takes bytes one at a time through GetByte until `wanted` bits (at most 56)
// are known. Once the input has ended every later bit is zero, which BitBuf
// already holds below its known bits, so all 64 count as known.
void Lh5TopUpSlow(TCompThreadSafety& state, Lh5BitWindow& bits, int wanted);

// Lh5Refill near the end of an input block, byte by byte. By value, so that
// the caller's bit window can stay in registers.
Lh5BitWindow Lh5RefillSlow(TCompThreadSafety& state, Lh5BitWindow bits);

// Drops the top n bits (0 to 17) of the view and brings in the next n.
inline void Lh5FillBuf(TCompThreadSafety& state, Lh5BitWindow& bits, int n) {
  if (n > 16) {
    Lh5Skip(bits, 16);
    Lh5TopUpSlow(state, bits, 16);
    n -= 16;
  }
  Lh5Skip(bits, n);
  if (bits.BitCount < 16) [[unlikely]] Lh5TopUpSlow(state, bits, 16);
}

// The next n bits (0 to 16), first bit most significant; consumes them.
inline uint32_t Lh5GetBits(TCompThreadSafety& state, Lh5BitWindow& bits, int n) {
  const uint32_t value = n == 0 ? 0 : static_cast<uint32_t>(bits.BitBuf >> (64 - n));
  Lh5FillBuf(state, bits, n);
  return value;
}

// Makes at least kLh5SymbolBits bits known. The input buffer holds bytes
// already unscrambled, so reading them here is what GetByte would hand out.
inline void Lh5Refill(TCompThreadSafety& state, Lh5BitWindow& bits) {
  if (bits.BitCount >= kLh5SymbolBits) return;
  if (state.InEnd - state.InPos >= 8 && !state.EndOfInput) [[likely]] {
    uint64_t next;
    std::memcpy(&next, state.InPos, sizeof next);
    // The first stream byte goes to the top.
    if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
    // Bits of a byte only partly taken land where the same byte lands when
    // it is taken in full, so they are exact stream bits either way.
    bits.BitBuf |= next >> bits.BitCount;
    state.InPos += (63 - bits.BitCount) >> 3;
    bits.BitCount |= 56;
    return;
  }
  bits = Lh5RefillSlow(state, bits);
}

}  // namespace kestrel
