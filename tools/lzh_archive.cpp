/*
 * Writes a single-member LHA archive with a level-0 header for an lh5 stream that the caller has
 * already compressed. The uncompressed data is used only for its size and its CRC. The header
 * fields are appended in order. The length and checksum bytes at the front are filled in last,
 * because they cover the header that follows them.
 */
#include "tools/lzh_archive.h"

#include <limits>
#include <stdexcept>
#include <string_view>

#include "platform/bytes.h"

namespace kestrel::tools {
namespace {

// Fields after the two leading bytes, without the name.
constexpr std::size_t kLevel0FixedSize = 22;
// A fixed timestamp keeps the output identical from run to run.
constexpr uint32_t kDosTime20250101 = 0x5A210000;
constexpr uint8_t kAttributeArchive = 0x20;

// Appends the value little-endian.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  WriteUInt32LE(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The level-0 size fields are 32 bits wide, so larger sizes throw instead of being truncated.
uint32_t Size32(std::size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) {
    throw std::invalid_argument("a level-0 lzh member holds less than 4 GiB");
  }
  return static_cast<uint32_t>(size);
}

}  // namespace

// Reflected CRC-16 with polynomial 0xA001, initial value 0 and no final XOR. Empty data gives 0.
uint16_t LhaCrc16(std::span<const uint8_t> data) {
  uint16_t crc = 0;
  for (const uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::vector<uint8_t> WriteLzhArchive(const std::string& name, std::span<const uint8_t> data,
                                     std::span<const uint8_t> lh5Stream) {
  // The header's length must fit its one-byte field.
  if (name.size() > std::numeric_limits<uint8_t>::max() - kLevel0FixedSize) {
    throw std::invalid_argument("lzh member name too long");
  }
  // Two leading bytes, the header's length and sum, are filled in last.
  std::vector<uint8_t> out(2);
  // 2 lead bytes, 22 fixed header bytes, the name, the stream and the end byte.
  out.reserve(2 + kLevel0FixedSize + name.size() + lh5Stream.size() + 1);
  for (const char c : std::string_view("-lh5-")) out.push_back(static_cast<uint8_t>(c));
  Put32(out, Size32(lh5Stream.size()));
  Put32(out, Size32(data.size()));
  Put32(out, kDosTime20250101);
  out.push_back(kAttributeArchive);
  out.push_back(0);  // header level
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  // The CRC covers the uncompressed data, not the lh5 stream.
  const uint16_t crc = LhaCrc16(data);
  out.push_back(static_cast<uint8_t>(crc));
  out.push_back(static_cast<uint8_t>(crc >> 8));

  uint8_t sum = 0;
  // An 8-bit sum that wraps, taken over the header bytes after the two lead bytes.
  for (std::size_t i = 2; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[i]);
  // The length excludes the two lead bytes: a 5-byte name gives 22 + 5 = 27.
  out[0] = static_cast<uint8_t>(out.size() - 2);
  out[1] = sum;
  out.insert(out.end(), lh5Stream.begin(), lh5Stream.end());
  // A zero byte where the next header's length would be ends the archive.
  out.push_back(0);  // end of archive
  return out;
}

}  // namespace kestrel::tools
