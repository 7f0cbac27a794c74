#pragma once
// The LZH method: LZSS over a 4096-byte window whose literals, match lengths
// and upper position bits are coded with an adaptive Huffman tree (the
// LZHUF stream format).

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel {

struct TCompThreadSafety;

// Reads the stream through GetByte and writes through PutByte until destsize
// bytes are produced (a last match is always copied whole).
void LzhExpand(TCompThreadSafety& state, int32_t destsize);

// Encodes data as an LZH stream that LzhExpand turns back into data.
std::vector<uint8_t> LzhEncode(std::span<const uint8_t> data);

}  // namespace kestrel
