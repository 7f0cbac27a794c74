#include "codecs/lh5_bits.h"

namespace kestrel {

void Lh5TopUpSlow(TCompThreadSafety& state, Lh5Workspace& ws, int wanted) {
  while (ws.BitCount < wanted) {
    if (!state.EndOfInput) {
      const uint8_t byte = GetByte(state);
      if (!state.EndOfInput) {
        ws.BitBuf |= static_cast<uint64_t>(byte) << (56 - ws.BitCount);
        ws.BitCount += 8;
        continue;
      }
    }
    ws.BitCount = 64;
  }
}

}  // namespace kestrel
