#pragma once
// Working memory of the LH5 decoder for one expansion: bit reader, the three
// codes of the current block, the shared tree arrays and the window.

#include <cstdint>

namespace kestrel {

// Upcoming bits of the stream, the first one at bit 63. BitCount of them are
// known; the bits below are either zero or the true stream bits of a byte
// that has been peeked but not yet counted. The 16-bit view that the lookups
// use is BitBuf >> 48, valid whenever BitCount >= 16.
struct Lh5BitWindow {
  uint64_t BitBuf;
  int32_t BitCount;
};

struct Lh5Workspace {
  Lh5BitWindow Bits;
  uint16_t BlockRemaining;  // symbols left in the current block; 0: a head comes next
  // Shared by all three codes: character nodes from 510, the small codes'
  // from 19 or 14, so building the position code leaves the character
  // tree intact.
  uint16_t TreeLeft[1020];
  uint16_t TreeRight[1020];
  uint8_t CharLen[511];
  uint16_t CharTable[4096];
  // Lengths of the code-length code, then of the position code.
  uint8_t AuxLen[129];
  uint16_t AuxTable[256];
  uint8_t Lh5Window[8192];
};

}  // namespace kestrel
