// Mod list decoding over arbitrary filelist bytes, then the sort and the
// lookups the run makes on the rows.

#include <algorithm>

#include "driver/modlist.h"
#include "fuzz/targets/bodies.h"
#include "fuzz/targets/support.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace kestrel::fuzz {
namespace {

constexpr std::size_t kNameField = 40;
constexpr std::size_t kNameOffsets[] = {0, 41, 82, 123};
constexpr std::size_t kBitsOffset = 164;

// A name is what its field holds: at most 40 bytes and as many as the
// length byte says, ending early only at a zero byte.
void CheckName(const std::string& name, const uint8_t* field, const char* what) {
  const std::size_t wanted = std::min<std::size_t>(field[0], kNameField);
  const uint8_t* text = field + 1;
  Check(name.size() <= wanted, std::string(what) + " longer than its length byte allows");
  Check(std::equal(name.begin(), name.end(), text,
                   [](char c, uint8_t b) { return static_cast<uint8_t>(c) == b; }),
        std::string(what) + " is not the text of its field");
  Check(name.size() == wanted || text[name.size()] == 0,
        std::string(what) + " ends before its length without a zero byte");
}

}  // namespace

std::string ModListTarget(std::span<const uint8_t> data) {
  ModListTable table(0);
  DecodeModList(data, table);

  int32_t count = 0;
  if (data.size() >= 4) count = ReadInt32LE(data.data());
  const std::size_t whole = data.size() >= 4 ? (data.size() - 4) / kModListRecordSize : 0;
  const std::size_t expected = count <= 0 ? 0 : std::min<std::size_t>(whole, static_cast<std::size_t>(count));
  Check(table.Rows().size() == expected, "row count differs from the records present");

  for (std::size_t i = 0; i < table.Rows().size(); ++i) {
    const ModListTableRow& row = table.Rows()[i];
    const uint8_t* record = data.data() + 4 + i * kModListRecordSize;
    CheckName(row.IMGName, record + kNameOffsets[0], "IMGName");
    CheckName(row.TXDname, record + kNameOffsets[1], "TXDname");
    CheckName(row.ImageName, record + kNameOffsets[2], "ImageName");
    CheckName(row.ArcName, record + kNameOffsets[3], "ArcName");
    Check(row.Bits == ReadInt32LE(record + kBitsOffset), "Bits differs from its field");
  }

  // The run sorts on IMGName and then finds textures by key.
  const std::vector<ModListTableRow> before = table.Rows();
  table.SortOn(&ModListTableRow::IMGName);
  Check(table.Rows().size() == before.size(), "sorting changed the row count");
  for (std::size_t i = 1; i < table.Rows().size(); ++i) {
    Check(CompareTextIgnoreCase(table.Rows()[i - 1].IMGName, table.Rows()[i].IMGName) <= 0,
          "rows are not in order after the sort");
  }
  for (const ModListTableRow& row : before) {
    table.First();
    Check(table.Locate(&ModListTableRow::IMGName, AsciiLower(row.IMGName)),
          "a row's own IMGName is not found");
    Check(EqualsIgnoreAsciiCase(table.Current().IMGName, row.IMGName),
          "Locate stopped at a row with another IMGName");
  }
  return std::to_string(table.RecordCount()) + " rows";
}

}  // namespace kestrel::fuzz
