#pragma once
// A small game folder and mods for it, built from the writers: an IMG
// archive with two dictionaries and a model, and a standalone dictionary,
// holding 8-bit paletted, 16-bit and 32-bit textures. Used by the demo and by
// the end-to-end tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/game_writer.h"
#include "tools/mod_writer.h"

namespace kestrel::tools {

struct GameFileBytes {
  std::string path;  // relative, with slashes
  std::vector<uint8_t> bytes;
};

struct KnownTexture {
  std::string file;        // the data file that holds it
  std::string dictionary;  // TXDname as a mod list names it
  std::string name;
  int32_t bits = 0;
  PlacedTexture place;
};

struct DemoGame {
  std::vector<GameFileBytes> files;
  std::vector<KnownTexture> textures;

  const KnownTexture& Find(const std::string& dictionary, const std::string& name) const;
  void WriteTo(const std::filesystem::path& folder) const;
};

// models/gta3.dir + models/gta3.img (generic.txd: wheel 16-bit, logo 8-bit;
// model.dff; hud.txd: radar 32-bit, arrow 16-bit) and txd/menu.txd (title
// 32-bit, cursor 8-bit).
DemoGame BuildDemoGame();

// The same texture with other pixels (and palette): a replacement of the
// exact size.
std::vector<uint8_t> Repaint(const std::vector<uint8_t>& image, uint8_t seed);

// A mod that replaces wheel, logo, radar and title, its entries packed with
// the given method. Mod list names are written Windows-style.
ModArchive BuildDemoMod(const DemoGame& game, uint8_t method);

// An entry whose data is the replacement of a known texture.
ModEntry ReplacementEntry(const std::string& entryName, const KnownTexture& texture,
                          uint8_t method, uint8_t seed);

// The filelist entry for rows.
ModEntry FileListEntry(const std::vector<ModListRow>& rows, uint8_t method = kMethodStored);

}  // namespace kestrel::tools
