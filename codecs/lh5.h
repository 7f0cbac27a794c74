#pragma once
// The LH5 method: LZSS over an 8192-byte window in blocks, each coded with
// three static canonical Huffman codes sent at its head (the lh5 format).

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel {

struct TCompThreadSafety;

// Reads the stream through GetByte and writes through PutByte until destsize
// bytes are produced (a last match is always copied whole).
void Lh5Expand(TCompThreadSafety& state, int32_t destsize);

// Encodes data as an lh5 stream that Lh5Expand turns back into data.
std::vector<uint8_t> Lh5Encode(std::span<const uint8_t> data);

}  // namespace kestrel
