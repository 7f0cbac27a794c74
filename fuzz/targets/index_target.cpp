// Indexing a game archive over an arbitrary directory file and data file:
// every row must describe the bytes it points at, inside the data file.

#include <algorithm>
#include <set>

#include "fuzz/targets/bodies.h"
#include "fuzz/targets/support.h"
#include "gamefiles/archive_index.h"
#include "gamefiles/game_layout.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace kestrel::fuzz {
namespace {

using namespace layout;

// Compares the directory rows with the raw directory bytes. A standalone dictionary must yield
// exactly one row: Pos 1, FPos 0, the archive's own file name, and the data file's length as
// decimal text. Otherwise each row must come from a whole directory entry, with FPos and Size
// equal to that entry's start and length times kSectorSize.
void CheckDirRows(const DirTable& dirs, std::span<const uint8_t> dir, bool standalone,
                  const std::string& fileName, std::size_t dataSize) {
  if (standalone) {
    Check(dirs.RecordCount() == 1, "a standalone dictionary gives one row");
    const DirTableRow& row = dirs.Rows()[0];
    Check(row.Pos == 1 && row.FPos == 0 && row.Name == fileName &&
              row.Size == std::to_string(dataSize),
          "the standalone dictionary's row is wrong");
    return;
  }
  Check(static_cast<std::size_t>(dirs.RecordCount()) <= dir.size() / kDirEntrySize,
        "more rows than directory entries");
  // Pos is 1-based and must rise strictly, so starting at 0 admits a first row of 1 and rejects
  // repeats; gaps such as Pos 1 then 3 are allowed when entries are left out.
  int32_t previous = 0;
  for (const DirTableRow& row : dirs.Rows()) {
    Check(row.Pos > previous && static_cast<std::size_t>(row.Pos) <= dir.size() / kDirEntrySize,
          "directory rows out of order");
    previous = row.Pos;
    const uint8_t* entry = dir.data() + static_cast<std::size_t>(row.Pos - 1) * kDirEntrySize;
    const uint32_t start = ReadUInt32LE(entry + kDirEntryStartOffset);
    const uint32_t length = ReadUInt32LE(entry + kDirEntryLengthOffset);
    // Both sides are widened to 64 bits, so an entry whose start times kSectorSize does not fit an
    // int32_t cannot pass by wrapping; such entries must be left out of the rows.
    Check(int64_t{row.FPos} == int64_t{start} * kSectorSize && row.FPos >= 0,
          "FPos is not the entry's start");
    Check(row.Size == std::to_string(int64_t{length} * kSectorSize), "Size is not the entry's length");
    Check(row.Name == DecodeNameField(entry + kDirEntryNameOffset, kDirEntryNameSize),
          "Name is not the entry's name");
  }
}

// Checks each texture row against the header bytes at its FPos in the data file. Dictionaries are
// the directory rows whose lowercased name holds ".txd" anywhere. Every texture must belong to
// one, and Pos counts 1, 2, 3 through a run of rows with the same DirID.
void CheckTextureRows(const DirTable& dirs, const TextureTable& textures,
                      std::span<const uint8_t> img) {
  const auto end = static_cast<int64_t>(img.size());
  std::set<int32_t> dictionaries;
  for (const DirTableRow& row : dirs.Rows()) {
    if (AsciiLower(row.Name).find(".txd") != std::string::npos) dictionaries.insert(row.Pos);
  }
  int32_t previousDir = 0;
  int32_t previousPos = 0;
  for (const TextureTableRow& row : textures.Rows()) {
    Check(dictionaries.count(row.DirID) == 1, "a texture of no dictionary");
    const bool first = row.DirID != previousDir;
    Check(row.Pos == (first ? 1 : previousPos + 1), "Pos does not count within a dictionary");
    previousDir = row.DirID;
    previousPos = row.Pos;

    // This is checked in 64 bits before any header byte is read, so the reads below stay inside
    // img.
    Check(row.FPos >= 0 && int64_t{row.FPos} + int64_t{kTextureHeaderSize} <= end,
          "a texture header outside the data file");
    const uint8_t* header = img.data() + row.FPos;
    Check(row.Name == DecodeNameField(header + kTextureNameOffset, kTextureNameSize),
          "Name is not the header's");
    Check(row.Desc == DecodeNameField(header + kTextureDescOffset, kTextureDescSize),
          "Desc is not the header's");
    Check(row.Width == ReadUInt16LE(header + kTextureWidthOffset) &&
              row.Height == ReadUInt16LE(header + kTextureHeightOffset),
          "dimensions are not the header's");
    // The DirID check above ensures a match, so dir is not the end iterator.
    const auto dir = std::find_if(dirs.Rows().begin(), dirs.Rows().end(),
                                  [&](const DirTableRow& d) { return d.Pos == row.DirID; });
    std::string kombi = dir->Name + "." + row.Name;
    CutToWidth(kombi, 100);
    Check(row.Kombi == kombi, "Kombi is not dictionary.texture");

    const RasterFormat* format = FindRasterFormat(ReadUInt32LE(header + kTextureRasterOffset));
    // An unrecognised raster code must leave every optional format column empty, with SizeBytes
    // covering only the header minus its trailer.
    if (format == nullptr) {
      Check(!row.Bits && !row.Size && !row.ImagePos && !row.Type && !row.Paletted &&
                row.SizeBytes == static_cast<int32_t>(kTextureHeaderSize - kTextureTrailerSize),
            "a texture of an unknown raster code has format columns");
      continue;
    }
    Check(row.Bits == format->bits && row.Paletted == format->paletted &&
              row.Type == std::string(format->type) &&
              row.ImagePos == row.FPos + static_cast<int32_t>(kTextureHeaderSize),
          "format columns are not the raster code's");
    // The image size field is the last four bytes of a head whose length depends on whether the
    // format is paletted, so that head must fit in the file before the field is read.
    const int64_t head = TextureHeadLength(format->paletted);
    Check(int64_t{row.FPos} + head <= end, "a texture's image size field outside the data file");
    Check(row.Size && *row.Size >= 0 && *row.Size == ReadInt32LE(header + head - 4),
          "Size is not the header's image size");
    Check(int64_t{row.SizeBytes} == head + *row.Size, "SizeBytes is not header plus image");
    // What the injection may overwrite lies wholly inside the data file.
    Check(int64_t{row.FPos} + row.SizeBytes + int64_t{kTextureTrailerSize} <= end,
          "a texture runs past the end of the data file");
  }
}

}  // namespace

std::string IndexTarget(std::span<const uint8_t> data) {
  // The first byte is the kind: bit 0x01 means a standalone dictionary, and bit 0x02 means capital
  // extensions. For {0x02, 4,0,0,0, d0,d1,d2,d3, x...}, A.DIR gets d0 to d3 and A.img gets the
  // rest; the .img extension stays lowercase either way.
  if (data.empty()) return "no input";
  const bool standalone = (data[0] & 1) != 0;
  const bool capitals = (data[0] & 2) != 0;
  std::span<const uint8_t> rest = data.subspan(1);
  const std::vector<uint8_t> dir = standalone ? std::vector<uint8_t>{} : TakePart(rest);

  // One scratch folder serves every input of the process, so files of this base left by an earlier
  // input of another kind are removed before writing.
  static const ScratchFolder folder;
  const std::string base = (folder.Path() / (capitals ? "A" : "a")).string();
  const std::string archive = base + (standalone ? (capitals ? ".TXD" : ".txd") : (capitals ? ".DIR" : ".dir"));
  const std::string dataFile = standalone ? archive : base + ".img";
  // The other kind's files of an earlier input must not be found.
  for (const char* stale : {".txd", ".TXD", ".dir", ".DIR", ".img"}) {
    std::error_code ignored;
    std::filesystem::remove(base + stale, ignored);
  }
  if (!standalone) WriteBytes(archive, dir);
  WriteBytes(dataFile, rest);

  DirTable dirs(0);
  TextureTable textures(0);
  std::string dataFileName;
  // The same tables go through two passes. IndexArchive must empty the texture table each time,
  // and the second pass's texture count must equal the first's.
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass on the filled tables must give the same rows.
    const std::vector<TextureTableRow> previous = textures.Rows();
    IndexArchive(archive, dirs, textures, dataFileName);
    Check(dataFileName == dataFile, "DataFileName is not the archive's data file");
    Check(textures.RecordCount() == 0, "indexing left textures of before");
    ScanDictionaries(dataFileName, dirs, textures);
    CheckDirRows(dirs, dir, standalone, std::filesystem::path(archive).filename().string(),
                 rest.size());
    CheckTextureRows(dirs, textures, rest);
    if (pass == 1) Check(textures.Rows().size() == previous.size(), "indexing again differs");
  }
  return std::to_string(dirs.RecordCount()) + " entries, " +
         std::to_string(textures.RecordCount()) + " textures";
}

}  // namespace kestrel::fuzz
