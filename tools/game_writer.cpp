/*
 * Encodes textures, texture dictionaries, directory files and sector-aligned .img archives into
 * byte vectors. The layout constants come from the shared game layout. EncodeTexture builds on
 * TextureImage, and PlaceTextures reuses both so that its offsets and expected bytes agree with
 * EncodeDictionary. Unused header, lead and trailer bytes get a filler pattern instead of zeros.
 * Optional overrides, such as image size, count and headerOnly, let callers produce inconsistent
 * files.
 */
#include "tools/game_writer.h"

#include <algorithm>

#include "platform/bytes.h"

namespace kestrel::tools {
namespace {

using namespace layout;

// Bytes that no reader interprets get a recognisable pattern rather than
// zeros, so that a reader looking at the wrong offset shows up in tests.
uint8_t FillerByte(std::size_t offset) { return static_cast<uint8_t>(0xA0 + (offset % 16)); }

// Zero-fills the whole field first, then copies at most size bytes. A name as long as the field,
// e.g. 32 bytes, is therefore stored with no terminating zero.
void PutNameField(uint8_t* field, std::size_t size, const std::string& name) {
  std::fill(field, field + size, uint8_t{0});
  std::copy_n(name.begin(), std::min(size, name.size()), field);
}

bool IsPaletted(const Texture& texture) { return texture.rasterCode == kRaster8BitPaletted; }

int32_t StoredImageSize(const Texture& texture) {
  // Stores the override when one is set, so the stored S can disagree with the number of image
  // bytes actually written.
  return texture.imageSize.value_or(static_cast<int32_t>(texture.image.size()));
}

std::vector<uint8_t> EncodeHeader(const Texture& texture) {
  std::vector<uint8_t> header(kTextureHeaderSize);
  // Filler goes in first so that every header byte not set by a field below still carries the
  // pattern.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = FillerByte(i);
  PutNameField(header.data() + kTextureNameOffset, kTextureNameSize, texture.name);
  PutNameField(header.data() + kTextureDescOffset, kTextureDescSize, texture.secondName);
  WriteUInt16LE(header.data() + kTextureWidthOffset, texture.width);
  WriteUInt16LE(header.data() + kTextureHeightOffset, texture.height);
  WriteUInt32LE(header.data() + kTextureRasterOffset, texture.rasterCode);
  return header;
}

}  // namespace

std::vector<uint8_t> TextureImage(const Texture& texture) {
  std::vector<uint8_t> bytes = EncodeHeader(texture);
  // A header-only texture stops after the header: no palette, size field or pixels.
  if (texture.headerOnly) return bytes;
  if (IsPaletted(texture)) {
    std::vector<uint8_t> palette = texture.palette;
    // The palette is cut or zero-padded to kPaletteSize. For example, the 8x8 paletted cursor
    // gives 112 + 1024 + 4 + 64 = 1204 bytes.
    palette.resize(kPaletteSize, 0);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
  }
  uint8_t size[4];
  WriteInt32LE(size, StoredImageSize(texture));
  bytes.insert(bytes.end(), size, size + 4);
  bytes.insert(bytes.end(), texture.image.begin(), texture.image.end());
  return bytes;
}

std::vector<uint8_t> EncodeTexture(const Texture& texture) {
  std::vector<uint8_t> bytes = TextureImage(texture);
  if (texture.headerOnly) return bytes;
  // The trailer filler restarts at index 0, so its bytes repeat the start of the header pattern.
  for (std::size_t i = 0; i < kTextureTrailerSize; ++i) bytes.push_back(FillerByte(i));
  return bytes;
}

int32_t ExpectedSize(const Texture& texture) {
  const auto head = static_cast<uint32_t>(TextureHeadLength(IsPaletted(texture)));
  // The sum is done unsigned and then cast, so a huge stored S wraps instead of overflowing a
  // signed int. Wheel gives 116 + 512 = 628.
  return static_cast<int32_t>(head + static_cast<uint32_t>(StoredImageSize(texture)));
}

std::vector<uint8_t> EncodeDictionary(const Dictionary& dictionary) {
  std::vector<uint8_t> bytes(kDictionaryLeadSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = FillerByte(i);
  uint8_t count[4];
  // The count override lets a dictionary claim more or fewer textures than it holds.
  WriteInt32LE(count, dictionary.count.value_or(static_cast<int32_t>(dictionary.textures.size())));
  bytes.insert(bytes.end(), count, count + 4);
  for (const Texture& texture : dictionary.textures) {
    const std::vector<uint8_t> encoded = EncodeTexture(texture);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  bytes.insert(bytes.end(), dictionary.tail.begin(), dictionary.tail.end());
  return bytes;
}

std::vector<PlacedTexture> PlaceTextures(const Dictionary& dictionary, int32_t dictionaryStart) {
  std::vector<PlacedTexture> placed;
  int32_t position = dictionaryStart + static_cast<int32_t>(kDictionaryFirstTextureOffset);
  for (const Texture& texture : dictionary.textures) {
    // The length includes the trailer, e.g. 628 + 12 = 640 for wheel. Each next texture therefore
    // starts right after the previous one's trailing bytes.
    const auto length = static_cast<int32_t>(EncodeTexture(texture).size());
    placed.push_back({position, position + length, TextureImage(texture), ExpectedSize(texture)});
    position += length;
  }
  return placed;
}

std::vector<uint8_t> EncodeDirectory(std::span<const DirectoryEntry> entries) {
  // Entries have a fixed size and are written back to back with no header. The vector starts
  // zeroed, so unused entry bytes stay zero.
  std::vector<uint8_t> bytes(entries.size() * kDirEntrySize);
  uint8_t* entry = bytes.data();
  for (const DirectoryEntry& e : entries) {
    WriteUInt32LE(entry + kDirEntryStartOffset, e.startSector);
    WriteUInt32LE(entry + kDirEntryLengthOffset, e.lengthSectors);
    PutNameField(entry + kDirEntryNameOffset, kDirEntryNameSize, e.name);
    entry += kDirEntrySize;
  }
  return bytes;
}

int32_t ImgFiles::EntryStart(std::size_t i) const {
  // at() throws std::out_of_range for a bad index.
  return static_cast<int32_t>(directory.at(i).startSector * kSectorSize);
}

ImgFiles BuildImgArchive(std::span<const ImgEntry> entries) {
  ImgFiles files;
  for (const ImgEntry& entry : entries) {
    const auto sectors = static_cast<uint32_t>(
        (static_cast<int64_t>(entry.data.size()) + kSectorSize - 1) / kSectorSize);
    // Every earlier entry was padded to a sector boundary, so the division is exact.
    const auto start = static_cast<uint32_t>(static_cast<int64_t>(files.img.size()) / kSectorSize);
    files.directory.push_back({start, sectors, entry.name});
    files.img.insert(files.img.end(), entry.data.begin(), entry.data.end());
    // Zero-pads the archive to the end of the entry's last sector, e.g. 3000 bytes grow to 4096.
    files.img.resize(static_cast<std::size_t>((start + sectors) * kSectorSize), 0);
  }
  files.dir = EncodeDirectory(files.directory);
  return files;
}

}  // namespace kestrel::tools
