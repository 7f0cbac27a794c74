#include "modarchive/methods.h"

#include "modarchive/codec_io.h"

namespace kestrel {

void StoredExpand(TCompThreadSafety& state) {
  for (;;) {
    const uint8_t b = GetByte(state);
    if (state.EndOfInput) return;
    PutByte(state, b);
  }
}

void RleExpand(TCompThreadSafety& state) {
  for (;;) {
    const uint8_t a = GetByte(state);
    if (state.EndOfInput) return;
    if (a != RleMarker) {
      PutByte(state, a);
    } else {
      // A marker at the very end reads its count as 0 and stands for itself.
      const uint8_t n = GetByte(state);
      state.RunCount = n;
      if (n == 0) {
        PutByte(state, RleMarker);
      } else {
        state.RunCount = n - 1;
        while (state.RunCount > 0) {
          PutByte(state, state.PrevByte);
          --state.RunCount;
        }
      }
    }
    state.PrevByte = a;
  }
}

std::vector<uint8_t> RleEncode(std::span<const uint8_t> data) {
  // A step's first byte becomes the byte that the next marker repeats, so a
  // run of X (not the marker) is sent as X, marker, count; a marker byte is
  // always sent as marker, 0.
  std::vector<uint8_t> out;
  out.reserve(data.size() + data.size() / 8 + 4);
  std::size_t i = 0;
  while (i < data.size()) {
    const uint8_t x = data[i];
    if (x == RleMarker) {
      out.push_back(RleMarker);
      out.push_back(0);
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == x && run < 255) ++run;
    out.push_back(x);
    if (run >= 4) {
      out.push_back(RleMarker);
      out.push_back(static_cast<uint8_t>(run));
    } else {
      out.insert(out.end(), run - 1, x);
    }
    i += run;
  }
  return out;
}

}  // namespace kestrel
