#include "gamefiles/archive_index.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "gamefiles/game_layout.h"
#include "platform/bytes.h"
#include "platform/file_stream.h"
#include "platform/text.h"

namespace kestrel {
namespace {

using namespace layout;

// Mod lists are written on Windows, yet slash works there as well as
// backslash, so all three end a file name.
constexpr std::string_view kNameSeparators = "/\\:";
constexpr std::string_view kExtensionStops = "./\\:";

// Index of the dot that starts the path's extension, or npos.
std::size_t ExtensionDot(const std::string& path) {
  const std::size_t last = path.find_last_of(kExtensionStops);
  if (last == std::string::npos || path[last] != '.') return std::string::npos;
  return last;
}

bool IsStandaloneDictionary(const std::string& path) {
  const std::size_t dot = ExtensionDot(path);
  return dot != std::string::npos && AsciiLower(std::string_view(path).substr(dot)) == ".txd";
}

std::string FileNamePart(const std::string& path) {
  const std::size_t separator = path.find_last_of(kNameSeparators);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

void IndexStandaloneDictionary(const std::string& dataFileName, DirTable& dirTable) {
  FileStream file(dataFileName, FileMode::ReadShared);
  DirTableRow row;
  row.Pos = 1;
  row.Name = FileNamePart(dataFileName);
  row.Size = std::to_string(file.Size());
  row.FPos = 0;
  dirTable.Post(std::move(row));
}

void IndexDirectoryFile(const std::string& archivePath, DirTable& dirTable) {
  FileStream file(archivePath, FileMode::ReadShared);
  // Pos is a 32-bit column; a directory that long is far outside any game.
  const int64_t entryCount = std::min<int64_t>(file.Size() / static_cast<int64_t>(kDirEntrySize),
                                               std::numeric_limits<int32_t>::max());
  constexpr int64_t kEntriesPerBlock = 1024;
  std::vector<uint8_t> block(static_cast<std::size_t>(kEntriesPerBlock) * kDirEntrySize);

  int64_t index = 0;
  while (index < entryCount) {
    const int64_t wanted = std::min(kEntriesPerBlock, entryCount - index);
    const std::size_t got =
        file.Read(block.data(), static_cast<std::size_t>(wanted) * kDirEntrySize);
    // A file that shrank while open yields only the entries still whole.
    const auto whole = static_cast<int64_t>(got / kDirEntrySize);
    for (int64_t k = 0; k < whole; ++k) {
      const uint8_t* entry = block.data() + static_cast<std::size_t>(k) * kDirEntrySize;
      ++index;
      const uint32_t start = ReadUInt32LE(entry + kDirEntryStartOffset);
      const uint32_t length = ReadUInt32LE(entry + kDirEntryLengthOffset);
      // Byte values of 2 GiB or more do not fit the 32-bit columns; such an
      // entry is left out and the others keep their positions.
      if (start >= kSectorLimit || length >= kSectorLimit) continue;
      DirTableRow row;
      row.Pos = static_cast<int32_t>(index);
      row.Name = DecodeNameField(entry + kDirEntryNameOffset, kDirEntryNameSize);
      row.Size = std::to_string(static_cast<int64_t>(length) * kSectorSize);
      row.FPos = static_cast<int32_t>(static_cast<int64_t>(start) * kSectorSize);
      dirTable.Post(std::move(row));
    }
    if (whole < wanted) break;
  }
}

}  // namespace

std::string DataFileNameFor(const std::string& archivePath) {
  if (IsStandaloneDictionary(archivePath)) return archivePath;
  const std::size_t dot = ExtensionDot(archivePath);
  return (dot == std::string::npos ? archivePath : archivePath.substr(0, dot)) + ".img";
}

void IndexArchive(const std::string& archivePath, DirTable& dirTable, TextureTable& textureTable,
                  std::string& dataFileName) {
  dirTable.Empty();
  textureTable.Empty();
  dataFileName = DataFileNameFor(archivePath);
  // Rows are posted in file order, so they already stand sorted by Pos.
  if (IsStandaloneDictionary(archivePath)) {
    IndexStandaloneDictionary(dataFileName, dirTable);
  } else {
    IndexDirectoryFile(archivePath, dirTable);
  }
  dirTable.First();
}

}  // namespace kestrel
