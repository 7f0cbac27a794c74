#pragma once
// Fixed layouts of the mod archive container, decoded field by field.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

inline constexpr std::size_t kArchiveHeaderSize = 21;
inline constexpr std::size_t kEntryHeaderSize = 25;
inline constexpr std::array<uint8_t, 5> kArchiveSignature = {'Q', 'U', 'B', 'A', 0x1A};
inline constexpr uint8_t kArchiveTypeMulti = 1;  // caMulti
inline constexpr std::array<std::string_view, 5> kMethodIds = {"NON", "RLE", "LZH", "CUS",
                                                               "LH5"};

enum MethodIndex : uint8_t {
  kMethodStored = 0,
  kMethodRle = 1,
  kMethodLzh = 2,
  kMethodCustom = 3,
  kMethodLh5 = 4,
};

struct ArchiveHeader {
  std::array<uint8_t, 5> Signature{};
  std::array<char, 3> MethodID{};
  int32_t TotalSize = 0;
  uint8_t ArchiveType = 0;
  int32_t Reserved = 0;
  int32_t KeyMarker = 0;
};

struct EntryHeader {
  int16_t NameLength = 0;
  std::array<uint8_t, 6> Unused{};
  int32_t ExpandedSize = 0;
  int32_t StoredSize = 0;
  uint8_t Method = 0;
  int32_t Checksum = 0;
  int32_t Lock = 0;
};

inline int32_t ReadInt32LE(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}
inline int16_t ReadInt16LE(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline void WriteInt32LE(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void WriteInt16LE(uint8_t* p, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

ArchiveHeader DecodeArchiveHeader(std::span<const uint8_t, kArchiveHeaderSize> bytes);
std::array<uint8_t, kArchiveHeaderSize> EncodeArchiveHeader(const ArchiveHeader& header);
EntryHeader DecodeEntryHeader(std::span<const uint8_t, kEntryHeaderSize> bytes);
std::array<uint8_t, kEntryHeaderSize> EncodeEntryHeader(const EntryHeader& header);

std::string MethodIdText(const ArchiveHeader& header);

// Sum of the bytes, each 0..255, wrapping modulo 2^32: an entry's checksum.
uint32_t ByteSum(std::span<const uint8_t> bytes);

}  // namespace kestrel
