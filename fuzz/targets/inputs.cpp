// The byte layouts of the targets' inputs.

#include <algorithm>
#include <array>
#include <bit>

#include "fuzz/targets/fuzz_targets.h"
#include "platform/bytes.h"

namespace kestrel::fuzz {

// Missing bytes of a short input read as zero, and low is bytes 1 to 3 read little-endian. Kind
// 0x05 keeps 5 bits, and 0x11 keeps 17 mod 17 = 0 bits, giving 0. From 0xF8 up, bits = 17 + (kind
// - 0xF8) mod (largestBits - 16): with 22, kind 0xFB gives 20 bits; with 18, only 17 or 18 are
// possible. largestBits must be above 16.
int32_t DecodeDestsize(std::span<const uint8_t> data, unsigned largestBits) {
  std::array<uint8_t, kDestsizeFieldSize> field{};
  std::copy_n(data.begin(), std::min(data.size(), field.size()), field.begin());
  const uint32_t low = field[1] | (uint32_t{field[2]} << 8) | (uint32_t{field[3]} << 16);
  const uint8_t kind = field[0];
  if (kind >= kLargeDestsize) {
    const unsigned bits = 17 + (kind - kLargeDestsize) % (largestBits - 16);
    return static_cast<int32_t>(low & ((1u << bits) - 1u));
  }
  if ((kind & 0x80) != 0) return -static_cast<int32_t>(low);
  const unsigned bits = kind % 17u;
  return static_cast<int32_t>(low & ((1u << bits) - 1u));
}

// Picks the kind that decodes back to exactly destsize. That is the bit width for up to 16 bits,
// 0xF8 plus the width minus 17 above that, and 0x80 for zero and negatives. 300 has width 9 and
// gives {9, 0x2C, 0x01, 0x00}; 100000 has width 17 and gives kind 0xF8.
std::vector<uint8_t> EncodeDestsize(int32_t destsize) {
  const uint32_t magnitude = destsize < 0 ? 0u - static_cast<uint32_t>(destsize)
                                          : static_cast<uint32_t>(destsize);
  const auto bits = static_cast<uint8_t>(std::bit_width(magnitude));
  const uint8_t kind = destsize <= 0 ? uint8_t{0x80}
                       : bits <= 16  ? bits
                                     : static_cast<uint8_t>(kLargeDestsize + bits - 17);
  return {kind, static_cast<uint8_t>(magnitude), static_cast<uint8_t>(magnitude >> 8),
          static_cast<uint8_t>(magnitude >> 16)};
}

// Consumes both the length field and the part from data. With {5,0,0,0,'a','b'}, the length is
// clamped to the two bytes left, so the part is "ab" and data ends empty.
std::vector<uint8_t> TakePart(std::span<const uint8_t>& data) {
  std::array<uint8_t, 4> field{};
  const std::size_t head = std::min<std::size_t>(data.size(), 4);
  std::copy_n(data.begin(), head, field.begin());
  data = data.subspan(head);
  const std::size_t length = std::min<std::size_t>(ReadUInt32LE(field.data()), data.size());
  std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
  data = data.subspan(length);
  return part;
}

void AppendPart(std::vector<uint8_t>& out, std::span<const uint8_t> part) {
  uint8_t field[4];
  WriteUInt32LE(field, static_cast<uint32_t>(part.size()));
  out.insert(out.end(), field, field + 4);
  out.insert(out.end(), part.begin(), part.end());
}

namespace {

// Only '/' separates components, and a backslash becomes '_', so "..\x" stays one component and
// becomes ".._x". Looping while start <= size also visits a final empty component: "a//./b/" gives
// "a/b".
std::string SafeName(std::string_view raw, std::size_t index) {
  std::string name;
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t end = raw.find('/', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string part(raw.substr(start, end - start));
    for (char& c : part) {
      if (c == '\\' || c == '\0') c = '_';
    }
    if (!part.empty() && part != "." && part != "..") {
      if (!name.empty()) name += '/';
      name += part;
    }
    start = end + 1;
  }
  return name.empty() ? "f" + std::to_string(index) : name;
}

}  // namespace

std::vector<uint8_t> EncodeBundle(std::span<const BundleFile> files) {
  std::vector<uint8_t> out;
  for (const BundleFile& file : files) {
    const std::size_t n = std::min<std::size_t>(file.name.size(), 255);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), file.name.begin(), file.name.begin() + static_cast<std::ptrdiff_t>(n));
    AppendPart(out, file.bytes);
  }
  return out;
}

// A name length past the input is clamped to what remains, a file with no part gets no bytes, and
// files beyond kMaxBundleFiles are ignored.
std::vector<BundleFile> DecodeBundle(std::span<const uint8_t> data) {
  std::vector<BundleFile> files;
  while (!data.empty() && files.size() < kMaxBundleFiles) {
    const std::size_t n = std::min<std::size_t>(data[0], data.size() - 1);
    const std::string_view raw(reinterpret_cast<const char*>(data.data() + 1), n);
    data = data.subspan(1 + n);
    BundleFile file;
    file.name = SafeName(raw, files.size());
    file.bytes = TakePart(data);
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace kestrel::fuzz
