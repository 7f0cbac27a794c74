#pragma once
// A one-member .lzh archive around an LH5 stream, so that lhasa, bsdtar and
// other lha readers can expand what Lh5Encode wrote: for tests that hold the
// codec against independent decoders, and for the bench.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::tools {

// CRC-16 as lha stores it: polynomial 0xA001 (reflected), starting at 0.
uint16_t LhaCrc16(std::span<const uint8_t> data);

// A level-0 header for member `name` (at most 233 bytes) with method
// "-lh5-", the stored stream, then the end mark. data is the expanded
// content: its size and CRC go into the header.
std::vector<uint8_t> WriteLzhArchive(const std::string& name, std::span<const uint8_t> data,
                                     std::span<const uint8_t> lh5Stream);

}  // namespace kestrel::tools
