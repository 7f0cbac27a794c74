#pragma once
// Working memory of the LZH decoder for one expansion.

#include <cstdint>

namespace kestrel {

struct LzhWorkspace {
  uint8_t Window[4096];
  uint16_t NodeFreq[628];
  int16_t NodeChild[628];
  int16_t NodeParent[942];
  uint16_t LzhBitBuf;
  uint8_t LzhBitCount;
};

}  // namespace kestrel
