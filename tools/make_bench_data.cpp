// kestrel-bench-data: inputs for bench/bench_modtool.sh.
//
//   kestrel-bench-data texture FILE NAME WIDTH HEIGHT
//       a 32-bit texture's byte image (what a replacement holds) with
//       picture-like pixels
//   kestrel-bench-data lzh MOD ENTRY FILE.lzh
//       the stored stream of an LH5 entry of a mod file, unchanged, as the
//       only member of a .lzh archive

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modarchive/compress.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/text.h"
#include "tools/game_writer.h"
#include "tools/lzh_archive.h"

namespace {

using namespace kestrel;

// Opens with truncation, so an existing file is replaced. Only the stream's state after the write
// is checked, so a failed open or a short write both end up as runtime_error.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Smooth shading with fine grain, as in a painted texture.
std::vector<uint8_t> Pixels(uint16_t width, uint16_t height) {
  std::vector<uint8_t> out;
  out.reserve(std::size_t{width} * height * 4);
  // Fixed seed, so the same width and height always give the same bytes and bench runs compare
  // like with like.
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // A linear congruential step that wraps modulo 2^32; bits 16 and 17 of the state give grain
      // 0 to 3.
      noise = noise * 1103515245u + 12345u;
      const uint32_t grain = (noise >> 16) & 3;
      // A radial gradient, plus 40 on alternate 32-pixel checker cells, plus grain. For example,
      // x=40, y=10 gives (1600+100)/512=3, then (1+0)%2=1 adds 40, so v is 43+grain. The uint8_t
      // casts below wrap larger values, which gives bands.
      const uint32_t v = (x * x + y * y) / 512 + ((x / 32 + y / 32) % 2) * 40 + grain;
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v / 2 + x / 4));
      out.push_back(static_cast<uint8_t>(255 - v));
      // Alpha is always opaque.
      out.push_back(255);
    }
  }
  return out;
}

void MakeTexture(const std::string& path, const std::string& name, int width, int height) {
  // Checked before narrowing to uint16_t. std::atoi gives 0 for text that is not a number, so such
  // input is rejected here.
  if (width < 1 || height < 1 || width > 4096 || height > 4096) {
    throw std::invalid_argument("width and height must be 1 to 4096");
  }
  tools::Texture texture;
  texture.rasterCode = tools::kRaster32Bit;
  texture.name = name;
  texture.width = static_cast<uint16_t>(width);
  texture.height = static_cast<uint16_t>(height);
  texture.image = Pixels(texture.width, texture.height);
  WriteFile(path, tools::TextureImage(texture));
}

void MakeLzh(const std::string& modFile, const std::string& entryName, const std::string& path) {
  TCompress reader;
  std::vector<uint8_t> stored;
  bool found = false;
  {
    // The braces end this stream's lifetime before ExpandEntryToStream opens the mod again by
    // path.
    FileStream file(modFile, FileMode::ReadAlone);
    reader.WalkEntries(file, [&](Stream& source, const EntryHeader& header,
                                 const std::string& name, const std::string&) {
      // Matching ignores ASCII case. Only the first match is taken; later entries with the same
      // name are skipped through found.
      if (found || !EqualsIgnoreAsciiCase(name, entryName)) return;
      // Only an unlocked LH5 entry has stored bytes that are a raw LH5 stream lha readers can
      // expand.
      if (header.Method != kMethodLh5 || header.Lock != 0) {
        throw std::invalid_argument(name + " is not a plain LH5 entry");
      }
      stored.resize(static_cast<std::size_t>(header.StoredSize));
      // Shrinks to what Read returned, so a short file gives a shorter stream, not trailing zeros.
      stored.resize(source.Read(stored.data(), stored.size()));
      found = true;
    });
  }
  if (!found) throw std::invalid_argument("no entry " + entryName);
  MemoryStream expanded;
  // The archive header needs the expanded bytes for its size and CRC.
  reader.ExpandEntryToStream(modFile, expanded, entryName);
  WriteFile(path, tools::WriteLzhArchive(entryName, expanded.Bytes(), stored));
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0]. Exit status is 2 for a usage error and 1 for a thrown error.
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 5 && args[0] == "texture") {
      MakeTexture(args[1], args[2], std::atoi(args[3].c_str()), std::atoi(args[4].c_str()));
    } else if (args.size() == 4 && args[0] == "lzh") {
      MakeLzh(args[1], args[2], args[3]);
    } else {
      std::cerr << "usage: kestrel-bench-data texture FILE NAME WIDTH HEIGHT\n"
                   "       kestrel-bench-data lzh MOD ENTRY FILE.lzh\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "kestrel-bench-data: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
