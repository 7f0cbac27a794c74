#include "driver/modlist.h"

#include <algorithm>
#include <array>

#include "modarchive/container.h"

namespace kestrel {
namespace {

// A length byte and a 40-byte field: the first n bytes, never past the
// field, cut before a zero byte.
std::string DecodeName(const uint8_t* field) {
  const std::size_t length = std::min<std::size_t>(field[0], 40);
  const uint8_t* text = field + 1;
  const uint8_t* end = std::find(text, text + length, 0);
  return std::string(text, end);
}

}  // namespace

ModListTableRow DecodeModListRecord(std::span<const uint8_t, kModListRecordSize> record) {
  ModListTableRow row;
  row.IMGName = DecodeName(record.data());
  row.TXDname = DecodeName(record.data() + 41);
  row.ImageName = DecodeName(record.data() + 82);
  row.ArcName = DecodeName(record.data() + 123);
  row.Bits = ReadInt32LE(record.data() + 164);
  return row;
}

void DecodeModList(std::span<const uint8_t> entry, ModListTable& table) {
  // Missing bytes of a short count read as zero.
  std::array<uint8_t, 4> countBytes{};
  std::copy_n(entry.begin(), std::min<std::size_t>(entry.size(), 4), countBytes.begin());
  const int32_t count = ReadInt32LE(countBytes.data());
  if (count <= 0 || entry.size() < 4) return;
  const std::size_t present = (entry.size() - 4) / kModListRecordSize;
  const std::size_t records = std::min<std::size_t>(static_cast<std::size_t>(count), present);
  for (std::size_t i = 0; i < records; ++i) {
    const auto record = entry.subspan(4 + i * kModListRecordSize).first<kModListRecordSize>();
    table.Post(DecodeModListRecord(record));
  }
}

}  // namespace kestrel
