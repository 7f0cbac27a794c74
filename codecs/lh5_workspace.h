#pragma once
// Working memory of the LH5 decoder for one expansion: bit reader, the three
// codes of the current block, the shared tree arrays and the window.

#include <cstdint>

namespace kestrel {

struct Lh5Workspace {
  uint16_t BitBuf;
  uint8_t SubBitBuf;
  uint8_t BitCount;
  uint16_t BlockRemaining;
  uint16_t TreeLeft[1020];
  uint16_t TreeRight[1020];
  uint8_t CharLen[511];
  uint16_t CharTable[4096];
  uint8_t AuxLen[129];
  uint16_t AuxTable[256];
  uint8_t Lh5Window[8192];
};

}  // namespace kestrel
