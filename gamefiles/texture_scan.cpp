#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "gamefiles/archive_index.h"
#include "gamefiles/game_layout.h"
#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using namespace layout;

// True when all count bytes at position were read.
bool ReadAt(FileStream& file, int64_t position, uint8_t* buffer, std::size_t count) {
  file.Seek(position);
  return file.Read(buffer, count) == count;
}

// Appends a row for each texture of the dictionary that starts at the
// entry's FPos. Counts, raster codes and sizes are trusted as far as the
// file reaches: the scan ends at the first texture that is not wholly inside
// [0, end), so a lying count cannot run it past the end of the file.
void ScanDictionary(FileStream& file, int64_t end, const DirTableRow& entry,
                    TextureTable& textureTable) {
  const int64_t countPosition = int64_t{entry.FPos} + kDictionaryCountOffset;
  std::array<uint8_t, 4> field{};
  if (countPosition < 0 || countPosition + 4 > end ||
      !ReadAt(file, countPosition, field.data(), field.size())) {
    return;
  }
  const int32_t count = ReadInt32LE(field.data());

  std::array<uint8_t, kTextureHeaderSize> header{};
  int64_t position = countPosition + 4;
  for (int64_t counter = 1; counter <= count; ++counter) {
    const int64_t start = position;
    if (start + static_cast<int64_t>(kTextureHeaderSize) > end ||
        !ReadAt(file, start, header.data(), header.size())) {
      return;
    }
    position = start + static_cast<int64_t>(kTextureHeaderSize);

    TextureTableRow row;
    row.FPos = static_cast<int32_t>(start);
    row.Pos = static_cast<int32_t>(counter);
    row.DirID = entry.Pos;
    row.Name = DecodeNameField(header.data() + kTextureNameOffset, kTextureNameSize);
    row.Kombi = entry.Name + "." + row.Name;
    row.Desc = DecodeNameField(header.data() + kTextureDescOffset, kTextureDescSize);
    row.Width = ReadUInt16LE(header.data() + kTextureWidthOffset);
    row.Height = ReadUInt16LE(header.data() + kTextureHeightOffset);
    row.Dimensions = std::to_string(row.Width) + "x" + std::to_string(row.Height);

    // Another raster code says nothing about what follows its header, so
    // the next header is read right after it.
    if (const RasterFormat* format =
            FindRasterFormat(ReadUInt32LE(header.data() + kTextureRasterOffset))) {
      row.Type = std::string(format->type);
      row.Bits = format->bits;
      row.Paletted = format->paletted;
      row.ImagePos = static_cast<int32_t>(position);
      if (format->paletted) position += static_cast<int64_t>(kPaletteSize);
      if (position + 4 > end || !ReadAt(file, position, field.data(), field.size())) return;
      const int32_t imageSize = ReadInt32LE(field.data());
      if (imageSize < 0) return;
      row.Size = imageSize;
      // Image data is skipped, never read.
      position += 4 + int64_t{imageSize} + static_cast<int64_t>(kTextureTrailerSize);
      if (position > end) return;
    }
    row.SizeBytes =
        static_cast<int32_t>(position - start - static_cast<int64_t>(kTextureTrailerSize));
    textureTable.Post(std::move(row));
  }
}

}  // namespace

void ScanDictionaries(const std::string& dataFileName, DirTable& dirTable,
                      TextureTable& textureTable) {
  FileStream file(dataFileName, FileMode::ReadShared);
  // Offsets are 32-bit columns: whatever lies at 2 GiB or beyond is treated
  // as past the end, so every value stored in a row fits.
  const int64_t end = std::min<int64_t>(file.Size(), std::numeric_limits<int32_t>::max());
  for (dirTable.First(); !dirTable.Eof(); dirTable.Next()) {
    const DirTableRow& entry = dirTable.Current();
    if (AsciiLower(entry.Name).find(".txd") == std::string::npos) continue;
    ScanDictionary(file, end, entry, textureTable);
  }
}

}  // namespace kestrel
