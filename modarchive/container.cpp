/*
 * Converts the archive and entry headers between their packed little-endian bytes and the structs,
 * field by field at fixed offsets with no padding. Each decode and encode pair round-trips every
 * field. Also gives the method ID as text and the byte-sum checksum of entry data.
 */
#include "modarchive/container.h"

#include <algorithm>

namespace kestrel {

ArchiveHeader DecodeArchiveHeader(std::span<const uint8_t, kArchiveHeaderSize> b) {
  ArchiveHeader h;
  // Archive layout: signature at bytes 0-4, method ID 5-7, total size 8-11, type 12, reserved
  // 13-16, key marker 17-20.
  std::copy_n(b.data(), 5, h.Signature.begin());
  std::copy_n(b.data() + 5, 3, h.MethodID.begin());
  h.TotalSize = ReadInt32LE(b.data() + 8);
  h.ArchiveType = b[12];
  h.Reserved = ReadInt32LE(b.data() + 13);
  h.KeyMarker = ReadInt32LE(b.data() + 17);
  return h;
}

std::array<uint8_t, kArchiveHeaderSize> EncodeArchiveHeader(const ArchiveHeader& h) {
  std::array<uint8_t, kArchiveHeaderSize> b{};
  std::copy_n(h.Signature.begin(), 5, b.data());
  std::copy_n(h.MethodID.begin(), 3, b.data() + 5);
  WriteInt32LE(b.data() + 8, h.TotalSize);
  b[12] = h.ArchiveType;
  WriteInt32LE(b.data() + 13, h.Reserved);
  WriteInt32LE(b.data() + 17, h.KeyMarker);
  return b;
}

EntryHeader DecodeEntryHeader(std::span<const uint8_t, kEntryHeaderSize> b) {
  EntryHeader h;
  // Entry layout: name length at bytes 0-1, unused 2-7, expanded size 8-11, stored size 12-15,
  // method 16, checksum 17-20, lock 21-24.
  h.NameLength = ReadInt16LE(b.data());
  std::copy_n(b.data() + 2, 6, h.Unused.begin());
  h.ExpandedSize = ReadInt32LE(b.data() + 8);
  h.StoredSize = ReadInt32LE(b.data() + 12);
  h.Method = b[16];
  h.Checksum = ReadInt32LE(b.data() + 17);
  h.Lock = ReadInt32LE(b.data() + 21);
  return h;
}

std::array<uint8_t, kEntryHeaderSize> EncodeEntryHeader(const EntryHeader& h) {
  std::array<uint8_t, kEntryHeaderSize> b{};
  WriteInt16LE(b.data(), h.NameLength);
  std::copy_n(h.Unused.begin(), 6, b.data() + 2);
  WriteInt32LE(b.data() + 8, h.ExpandedSize);
  WriteInt32LE(b.data() + 12, h.StoredSize);
  b[16] = h.Method;
  WriteInt32LE(b.data() + 17, h.Checksum);
  WriteInt32LE(b.data() + 21, h.Lock);
  return b;
}

std::string MethodIdText(const ArchiveHeader& header) {
  // Always three characters, spaces and zero bytes included, so it matches a kMethodIds entry only
  // when all three agree.
  return std::string(header.MethodID.begin(), header.MethodID.end());
}

uint32_t ByteSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  // An empty span gives 0.
  for (uint8_t b : bytes) sum += b;
  return sum;
}

}  // namespace kestrel
