#pragma once
// The mod list: the "filelist" entry of a mod file, a count and 168-byte
// records of four length-prefixed names and a bit depth.

#include <cstdint>
#include <span>

#include "gamefiles/tables.h"

namespace kestrel {

inline constexpr std::size_t kModListRecordSize = 168;

ModListTableRow DecodeModListRecord(std::span<const uint8_t, kModListRecordSize> record);

// Appends one row per complete record. A count of 0 or less is an empty
// list; records the entry is too short to hold are ignored.
void DecodeModList(std::span<const uint8_t> entry, ModListTable& table);

}  // namespace kestrel
