/*
 * Defines the two fixed headers of the mod container, their packed sizes, the archive signature
 * and type, and the table of method IDs. A position in that table is the MethodIndex value that an
 * entry's Method byte holds.
 */
#pragma once
// Fixed layouts of the mod archive container, decoded field by field.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace kestrel {

// These are the sums of the packed field widths, 5+3+4+1+4+4 and 2+6+4+4+1+4+4, not sizeof of the
// structs.
inline constexpr std::size_t kArchiveHeaderSize = 21;
inline constexpr std::size_t kEntryHeaderSize = 25;
inline constexpr std::array<uint8_t, 5> kArchiveSignature = {'Q', 'U', 'B', 'A', 0x1A};
inline constexpr uint8_t kArchiveTypeMulti = 1;  // caMulti
// Order matters: kMethodIds[i] must be the ID of MethodIndex i, since MethodIndexOf returns the
// position.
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
  // Not NUL-terminated; all three characters count.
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
  // A MethodIndex value, not an ID string.
  uint8_t Method = 0;
  int32_t Checksum = 0;
  // 0 means unlocked, any positive value needs a key, and 2 also marks the data as scrambled.
  int32_t Lock = 0;
};

ArchiveHeader DecodeArchiveHeader(std::span<const uint8_t, kArchiveHeaderSize> bytes);
std::array<uint8_t, kArchiveHeaderSize> EncodeArchiveHeader(const ArchiveHeader& header);
EntryHeader DecodeEntryHeader(std::span<const uint8_t, kEntryHeaderSize> bytes);
std::array<uint8_t, kEntryHeaderSize> EncodeEntryHeader(const EntryHeader& header);

std::string MethodIdText(const ArchiveHeader& header);

// Sum of the bytes, each 0..255, wrapping modulo 2^32: an entry's checksum.
uint32_t ByteSum(std::span<const uint8_t> bytes);

}  // namespace kestrel
