#pragma once
// Writes mod archives and mod lists: fixtures for the tests, the demo, and
// the packing tool. Every field can be overridden so tests can build
// damaged archives on purpose.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modarchive/container.h"

namespace kestrel::tools {

struct ModEntry {
  std::string name;
  std::vector<uint8_t> data;  // expanded bytes
  uint8_t method = kMethodStored;
  int32_t lock = 0;
  int32_t key = 0;  // scrambles the stored bytes when lock is 2
  // Overrides for damaged fixtures; unset fields are computed.
  std::optional<int32_t> checksum;
  std::optional<int32_t> storedSize;
  std::optional<int32_t> expandedSize;
  std::optional<int16_t> nameLength;
  std::optional<std::vector<uint8_t>> stored;  // stored bytes as they stand
};

struct ModArchive {
  std::string methodId = "NON";
  uint8_t archiveType = kArchiveTypeMulti;
  std::optional<int32_t> totalSize;  // default: sum of the expanded sizes
  std::vector<ModEntry> entries;
};

// The stored form of data under a method (0, 1, 2 or 4).
std::vector<uint8_t> EncodeWithMethod(uint8_t method, std::span<const uint8_t> data);

// XORs bytes with the key, least significant key byte first, from byte 0.
void ScrambleWithKey(std::vector<uint8_t>& bytes, int32_t key);

std::vector<uint8_t> WriteModArchive(const ModArchive& archive);

struct ModListRow {
  std::string imgName;
  std::string txdName;
  std::string imageName;
  std::string arcName;
  int32_t bits = 0;
};

// One 168-byte record: each name as a length byte and a 40-byte field.
std::vector<uint8_t> EncodeModListRecord(const ModListRow& row);
// The filelist entry: count, then the records.
std::vector<uint8_t> EncodeModList(std::span<const ModListRow> rows);

}  // namespace kestrel::tools
