#pragma once
// Byte layouts of the game files: the directory file's entries, and the
// texture dictionaries with their textures inside a data file. Offsets are
// from the start of the record they belong to; integers are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::layout {

// Directory file: 32-byte entries, no header.
inline constexpr int64_t kSectorSize = 2048;
inline constexpr std::size_t kDirEntrySize = 32;
inline constexpr std::size_t kDirEntryStartOffset = 0;
inline constexpr std::size_t kDirEntryLengthOffset = 4;
inline constexpr std::size_t kDirEntryNameOffset = 8;
inline constexpr std::size_t kDirEntryNameSize = 24;
// Sector values from here on give byte values of 2 GiB or more.
inline constexpr uint32_t kSectorLimit = uint32_t{1} << 20;

// Texture dictionary.
inline constexpr std::size_t kDictionaryLeadSize = 24;
inline constexpr int64_t kDictionaryCountOffset = 24;
inline constexpr int64_t kDictionaryFirstTextureOffset = 28;

// Texture: header, palette (paletted only), image size S, S bytes, trailer.
inline constexpr std::size_t kTextureHeaderSize = 112;
inline constexpr std::size_t kTextureNameOffset = 32;
inline constexpr std::size_t kTextureNameSize = 32;
inline constexpr std::size_t kTextureDescOffset = 64;
inline constexpr std::size_t kTextureDescSize = 32;
inline constexpr std::size_t kTextureWidthOffset = 104;
inline constexpr std::size_t kTextureHeightOffset = 106;
inline constexpr std::size_t kTextureRasterOffset = 108;
inline constexpr std::size_t kPaletteSize = 1024;
inline constexpr std::size_t kImageSizeFieldSize = 4;
inline constexpr std::size_t kTextureTrailerSize = 12;

inline constexpr uint32_t kRaster8BitPaletted = 0x40108;
inline constexpr uint32_t kRaster16Bit = 0x40110;
inline constexpr uint32_t kRaster32Bit = 0x40120;

struct RasterFormat {
  uint32_t code;
  std::string_view type;
  int32_t bits;
  bool paletted;
};

inline constexpr std::array<RasterFormat, 3> kRasterFormats = {{
    {kRaster8BitPaletted, "8bit paletted", 8, true},
    {kRaster16Bit, "16bit", 16, false},
    {kRaster32Bit, "32bit", 32, false},
}};

// The accepted format with exactly this code, or nullptr.
constexpr const RasterFormat* FindRasterFormat(uint32_t code) {
  for (const RasterFormat& format : kRasterFormats) {
    if (format.code == code) return &format;
  }
  return nullptr;
}

// Bytes from a texture's start to its image data: header, palette when
// paletted, and the image size field.
constexpr int64_t TextureHeadLength(bool paletted) {
  return static_cast<int64_t>(kTextureHeaderSize + (paletted ? kPaletteSize : 0) +
                              kImageSizeFieldSize);
}

// A fixed-size name field: its bytes up to the first zero byte, or all of
// them when none is zero.
inline std::string DecodeNameField(const uint8_t* field, std::size_t size) {
  std::size_t length = 0;
  while (length < size && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

}  // namespace kestrel::layout
