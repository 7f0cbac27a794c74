/*
 * Builds a small in-memory game folder and a mod for it, and writes the folder to disk.
 * BuildDemoGame encodes three dictionaries with the game writers. Two go with a model blob into an
 * IMG archive, and one stands alone. For each texture it records a KnownTexture holding the exact
 * bytes and file offsets. BuildDemoMod then uses Find to look up four of those textures. It pairs
 * a filelist with Repaint copies whose lengths match the originals.
 */
#include "tools/demo_game.h"

#include <fstream>
#include <stdexcept>

namespace kestrel::tools {
namespace {

// Deterministic for a seed: each byte is i/3 plus the seed plus three bits of a linear
// congruential state. Runs of three neighbouring bytes therefore differ only by 0 to 7.
std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (std::size_t i = 0; i < size; ++i) {
    // Smooth gradients with a little noise, like real pixel data.
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>((i / 3) + seed + ((x >> 16) & 7));
  }
  return out;
}

Texture MakeTexture(const std::string& name, uint32_t raster, uint16_t w, uint16_t h,
                    uint8_t seed) {
  Texture t;
  t.rasterCode = raster;
  t.name = name;
  // Only 32-bit textures get a second name, the name with "a" appended, e.g. "radar" gives
  // "radara". Other codes leave it empty.
  t.secondName = raster == kRaster32Bit ? name + "a" : "";
  t.width = w;
  t.height = h;
  // 1, 2 or 4 bytes per pixel, so radar (16x8, 32-bit) gets 512 image bytes and wheel (16x16,
  // 16-bit) gets 512.
  const std::size_t bytesPerPixel = raster == kRaster8BitPaletted ? 1
                                    : raster == kRaster16Bit     ? 2
                                                                 : 4;
  t.image = Pattern(std::size_t{w} * h * bytesPerPixel, seed);
  // A different seed keeps the 1024-byte palette from repeating the pixel pattern.
  if (raster == kRaster8BitPaletted) t.palette = Pattern(1024, static_cast<uint8_t>(seed + 50));
  return t;
}

// Gives the bit depth a mod list row states for the texture (8, 16 or 32), keyed on the same
// raster codes as MakeTexture.
int32_t BitsOf(const Texture& t) {
  return t.rasterCode == kRaster8BitPaletted ? 8 : t.rasterCode == kRaster16Bit ? 16 : 32;
}

void AddDictionary(DemoGame& game, const std::string& file, const std::string& dictionaryName,
                   const Dictionary& dictionary, int32_t start) {
  // PlaceTextures returns one entry per texture in dictionary order, so placed[i] belongs to
  // dictionary.textures[i]. Start is the dictionary's byte offset within the file.
  const auto placed = PlaceTextures(dictionary, start);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    game.textures.push_back({file, dictionaryName, dictionary.textures[i].name,
                             BitsOf(dictionary.textures[i]), placed[i]});
  }
}

}  // namespace

// Linear search that returns the first match. The reference stays valid only while textures is
// left unchanged.
const KnownTexture& DemoGame::Find(const std::string& dictionary, const std::string& name) const {
  for (const KnownTexture& t : textures) {
    if (t.dictionary == dictionary && t.name == name) return t;
  }
  throw std::invalid_argument("no demo texture " + dictionary + "/" + name);
}

void DemoGame::WriteTo(const std::filesystem::path& folder) const {
  for (const GameFileBytes& file : files) {
    const auto path = folder / file.path;
    // Creates missing parent folders, e.g. models/ and txd/, before opening. The stream is
    // truncated so an older, longer file leaves no bytes behind.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // Checked after the write, so a failed open or a short write both throw. Files written before
    // the failure stay on disk.
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
}

DemoGame BuildDemoGame() {
  DemoGame game;
  Dictionary generic;
  generic.textures = {MakeTexture("wheel", kRaster16Bit, 16, 16, 1),
                      MakeTexture("logo", kRaster8BitPaletted, 32, 16, 2)};
  Dictionary hud;
  hud.textures = {MakeTexture("radar", kRaster32Bit, 16, 8, 3),
                  MakeTexture("arrow", kRaster16Bit, 8, 8, 4)};
  const std::vector<ImgEntry> entries = {
      {"generic.txd", EncodeDictionary(generic)},
      {"model.dff", Pattern(3000, 9)},
      {"hud.txd", EncodeDictionary(hud)},
  };
  // The order of entries fixes the indices used below: EntryStart(0) is generic.txd and
  // EntryStart(2) is hud.txd. The 3000-byte model takes two sectors between them.
  const ImgFiles img = BuildImgArchive(entries);
  game.files.push_back({"models/gta3.dir", img.dir});
  game.files.push_back({"models/gta3.img", img.img});
  AddDictionary(game, "models/gta3.img", "generic.txd", generic, img.EntryStart(0));
  AddDictionary(game, "models/gta3.img", "hud.txd", hud, img.EntryStart(2));

  Dictionary menu;
  menu.textures = {MakeTexture("title", kRaster32Bit, 16, 4, 5),
                   MakeTexture("cursor", kRaster8BitPaletted, 8, 8, 6)};
  game.files.push_back({"txd/menu.txd", EncodeDictionary(menu)});
  // The standalone dictionary is the whole file, so its textures are placed from offset 0.
  AddDictionary(game, "txd/menu.txd", "menu.txd", menu, 0);
  return game;
}

std::vector<uint8_t> Repaint(const std::vector<uint8_t>& image, uint8_t seed) {
  std::vector<uint8_t> out = image;
  // Keep the 112-byte header (name, size, raster code); change the rest
  // except the image size field, which sits just before the pixels.
  const bool paletted = out.size() >= 1140 && out[108] == 0x08;
  const std::size_t sizeField = paletted ? 1136 : 112;
  for (std::size_t i = 112; i < out.size(); ++i) {
    if (i >= sizeField && i < sizeField + 4) continue;
    // With the seeds 1 to 4 used here, the XOR key is 0x5B to 0x64 and is never zero, so every
    // byte outside the kept ranges changes.
    out[i] = static_cast<uint8_t>(out[i] ^ (0x5A + seed + i % 7));
  }
  return out;
}

ModEntry ReplacementEntry(const std::string& entryName, const KnownTexture& texture,
                          uint8_t method, uint8_t seed) {
  ModEntry e;
  e.name = entryName;
  // Repaint keeps the length of TextureImage, so the replacement is exactly as long as the header
  // through the image data.
  e.data = Repaint(texture.place.image, seed);
  e.method = method;
  return e;
}

ModEntry FileListEntry(const std::vector<ModListRow>& rows, uint8_t method) {
  ModEntry e;
  e.name = "filelist";
  e.data = EncodeModList(rows);
  e.method = method;
  return e;
}

ModArchive BuildDemoMod(const DemoGame& game, uint8_t method) {
  const std::vector<ModListRow> rows = {
      {"models\\gta3.dir", "generic.txd", "wheel", "wheel.raw", 16},
      {"txd\\menu.txd", "menu.txd", "title", "title.raw", 32},
      {"models\\gta3.dir", "generic.txd", "logo", "logo.raw", 8},
      {"models\\gta3.dir", "hud.txd", "radar", "radar.raw", 32},
  };
  ModArchive mod;
  // The method's index picks its identifier string, and the same value is passed to every entry.
  mod.methodId = std::string(kMethodIds[method]);
  // The filelist comes first. Each of its rows names a replacement entry ("wheel.raw" and so on)
  // that is added below with a distinct seed. Dictionary files are written with backslashes, and
  // IMG textures point at the .dir file.
  mod.entries.push_back(FileListEntry(rows, method));
  mod.entries.push_back(ReplacementEntry("wheel.raw", game.Find("generic.txd", "wheel"), method, 1));
  mod.entries.push_back(ReplacementEntry("title.raw", game.Find("menu.txd", "title"), method, 2));
  mod.entries.push_back(ReplacementEntry("logo.raw", game.Find("generic.txd", "logo"), method, 3));
  mod.entries.push_back(ReplacementEntry("radar.raw", game.Find("hud.txd", "radar"), method, 4));
  return mod;
}

}  // namespace kestrel::tools
