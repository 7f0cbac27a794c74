/*
 * Turns ModArchive and ModListRow values into byte images. For an archive, an encoded header is
 * followed by each entry's header, name and stored bytes. The stored bytes come from
 * EncodeWithMethod and, under lock 2, ScrambleWithKey. Each optional override replaces the value
 * that would be computed, so headers can disagree with the content. A mod list is an entry count
 * followed by one fixed-size record per row.
 */
#include "tools/mod_writer.h"

#include <algorithm>
#include <stdexcept>

#include "codecs/lh5.h"
#include "codecs/lzh.h"
#include "modarchive/methods.h"

namespace kestrel::tools {

std::vector<uint8_t> EncodeWithMethod(uint8_t method, std::span<const uint8_t> data) {
  switch (method) {
    case kMethodStored: return {data.begin(), data.end()};
    case kMethodRle: return RleEncode(data);
    case kMethodLzh: return LzhEncode(data);
    case kMethodLh5: return Lh5Encode(data);
    // Covers method 3 and any other value.
    default: throw std::invalid_argument("no encoder for this method");
  }
}

void ScrambleWithKey(std::vector<uint8_t>& bytes, int32_t key) {
  const auto k = static_cast<uint32_t>(key);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Key byte i%4. For example, key 0x11223344 XORs bytes 0..3 with 0x44, 0x33, 0x22, 0x11, then
    // repeats.
    bytes[i] ^= static_cast<uint8_t>(k >> (8 * (i % 4)));
  }
}

std::vector<uint8_t> WriteModArchive(const ModArchive& archive) {
  ArchiveHeader header;
  header.Signature = kArchiveSignature;
  for (std::size_t i = 0; i < 3; ++i) {
    // Pads a short methodId with spaces; characters past the third are dropped.
    header.MethodID[i] = i < archive.methodId.size() ? archive.methodId[i] : ' ';
  }
  uint32_t total = 0;
  for (const ModEntry& e : archive.entries) {
    // Uses the expandedSize override when one is set, so the total matches the entry headers. The
    // sum wraps in uint32_t.
    total += static_cast<uint32_t>(e.expandedSize.value_or(static_cast<int32_t>(e.data.size())));
  }
  header.TotalSize = archive.totalSize.value_or(static_cast<int32_t>(total));
  header.ArchiveType = archive.archiveType;
  const auto headerBytes = EncodeArchiveHeader(header);
  std::vector<uint8_t> out(headerBytes.begin(), headerBytes.end());

  for (const ModEntry& e : archive.entries) {
    // Given stored bytes are used as they stand: they are neither encoded nor scrambled.
    std::vector<uint8_t> stored = e.stored ? *e.stored : EncodeWithMethod(e.method, e.data);
    if (!e.stored && e.lock == 2) ScrambleWithKey(stored, e.key);
    EntryHeader h;
    h.NameLength = e.nameLength.value_or(static_cast<int16_t>(e.name.size()));
    h.ExpandedSize = e.expandedSize.value_or(static_cast<int32_t>(e.data.size()));
    h.StoredSize = e.storedSize.value_or(static_cast<int32_t>(stored.size()));
    h.Method = e.method;
    // The checksum covers the expanded data, not the stored bytes.
    h.Checksum = e.checksum.value_or(static_cast<int32_t>(ByteSum(e.data)));
    h.Lock = e.lock;
    const auto eh = EncodeEntryHeader(h);
    out.insert(out.end(), eh.begin(), eh.end());
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), stored.begin(), stored.end());
  }
  return out;
}

namespace {

void PutName(std::vector<uint8_t>& out, const std::string& name) {
  const std::size_t n = std::min<std::size_t>(name.size(), 40);
  // The length byte holds the full name length capped at 255, though at most 40 bytes are kept.
  out.push_back(static_cast<uint8_t>(name.size() > 255 ? 255 : name.size()));
  out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), 40 - n, 0);
}

}  // namespace

std::vector<uint8_t> EncodeModListRecord(const ModListRow& row) {
  std::vector<uint8_t> out;
  out.reserve(168);
  PutName(out, row.imgName);
  PutName(out, row.txdName);
  PutName(out, row.imageName);
  PutName(out, row.arcName);
  // Four names take 4×41=164 bytes; bits fills bytes 164 to 167.
  out.resize(168);
  WriteInt32LE(out.data() + 164, row.bits);
  return out;
}

std::vector<uint8_t> EncodeModList(std::span<const ModListRow> rows) {
  std::vector<uint8_t> out(4);
  WriteInt32LE(out.data(), static_cast<int32_t>(rows.size()));
  for (const ModListRow& row : rows) {
    const auto record = EncodeModListRecord(row);
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

}  // namespace kestrel::tools
