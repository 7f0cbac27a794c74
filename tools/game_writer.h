#pragma once
// Writes game files: directory files, .img data files, texture dictionaries
// and textures of every raster code, for tests and the demo. Plain values in,
// bytes out; fields that a reader trusts can be overridden so that damaged
// files can be built on purpose.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gamefiles/game_layout.h"

namespace kestrel::tools {

inline constexpr uint32_t kRaster8BitPaletted = layout::kRaster8BitPaletted;
inline constexpr uint32_t kRaster16Bit = layout::kRaster16Bit;
inline constexpr uint32_t kRaster32Bit = layout::kRaster32Bit;

struct Texture {
  uint32_t rasterCode = kRaster16Bit;
  std::string name;        // stored in a 32-byte field, cut or zero-padded
  std::string secondName;  // likewise
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> palette;  // paletted code only; cut or zero-padded to 1024
  std::vector<uint8_t> image;
  std::optional<int32_t> imageSize;  // the stored S; default image.size()
  // Writes the 112-byte header alone, as a reader that does not know the
  // raster code takes it to be.
  bool headerOnly = false;
};

// The texture's bytes in a dictionary: header, palette when the code is the
// paletted one, S, image data, 12 trailing bytes.
std::vector<uint8_t> EncodeTexture(const Texture& texture);
// From the header to the end of the image data: what a replacement must be.
std::vector<uint8_t> TextureImage(const Texture& texture);
// Header length by the texture's own layout (1140 paletted, else 116) plus
// the stored S, in 32-bit arithmetic.
int32_t ExpectedSize(const Texture& texture);

struct Dictionary {
  std::optional<int32_t> count;  // default textures.size()
  std::vector<Texture> textures;
  std::vector<uint8_t> tail;  // bytes after the last texture
};

std::vector<uint8_t> EncodeDictionary(const Dictionary& dictionary);

// Where a texture of a dictionary lands in a data file.
struct PlacedTexture {
  int32_t fpos = 0;            // first header byte
  int32_t end = 0;             // just past its trailing bytes
  std::vector<uint8_t> image;  // TextureImage
  int32_t expectedSize = 0;    // ExpectedSize
};

// The textures of a dictionary whose first byte lies at dictionaryStart.
std::vector<PlacedTexture> PlaceTextures(const Dictionary& dictionary, int32_t dictionaryStart);

struct DirectoryEntry {
  uint32_t startSector = 0;
  uint32_t lengthSectors = 0;
  std::string name;  // stored in a 24-byte field, cut or zero-padded
};

std::vector<uint8_t> EncodeDirectory(std::span<const DirectoryEntry> entries);

struct ImgEntry {
  std::string name;
  std::vector<uint8_t> data;
};

struct ImgFiles {
  std::vector<DirectoryEntry> directory;  // as written to dir
  std::vector<uint8_t> dir;
  std::vector<uint8_t> img;

  // Byte offset of entry i in img.
  int32_t EntryStart(std::size_t i) const;
};

// Places the entries one after another from sector 0, each starting on a
// 2048-byte boundary and padded with zeros to the next one.
ImgFiles BuildImgArchive(std::span<const ImgEntry> entries);

}  // namespace kestrel::tools
