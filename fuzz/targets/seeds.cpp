// Starting inputs for every target, made by the project's own writers and
// encoders from the demo game and a few plain samples.

#include <algorithm>

#include "codecs/lh5.h"
#include "codecs/lzh.h"
#include "fuzz/targets/fuzz_targets.h"
#include "modarchive/methods.h"
#include "platform/bytes.h"
#include "tools/demo_game.h"

namespace kestrel::fuzz {
namespace {

using namespace tools;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Each byte takes one linear congruential step and keeps the top 8 bits of the state, so a given
// seed always yields the same bytes.
std::vector<uint8_t> Noise(std::size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

// Plain samples for the codecs: pixels, text, runs, marker bytes, noise.
std::vector<Seed> Samples() {
  const DemoGame game = BuildDemoGame();
  std::vector<uint8_t> runs;
  // Run i is i * 7 % 300 copies of byte i. Run 0 is empty, run 1 is seven 0x01 bytes, and the
  // longest, run 39, has 273 bytes.
  for (int i = 0; i < 40; ++i) runs.insert(runs.end(), static_cast<std::size_t>(i * 7 % 300), static_cast<uint8_t>(i));
  std::vector<uint8_t> text;
  for (int i = 0; i < 30; ++i) {
    const auto line = Bytes("Check OK, Injecting generic.txd/wheel  - OK!\r\n");
    text.insert(text.end(), line.begin(), line.end());
  }
  return {
      {"empty", {}},
      {"byte", {0x41}},
      {"logo", game.Find("generic.txd", "logo").place.image},
      {"radar", game.Find("hud.txd", "radar").place.image},
      {"text", text},
      {"runs", runs},
      {"markers", std::vector<uint8_t>(300, RleMarker)},
      {"noise", Noise(2000, 7)},
      {"window", Noise(9000, 3)},  // longer than either window
  };
}

// The Destsize field comes before the encoded stream; callers pass the sample's own length, so
// expansion should stop exactly at its end.
std::vector<uint8_t> Prefixed(int32_t destsize, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out = EncodeDestsize(destsize);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

// Lengths of a complete prefix code with `used` codes of at most 16 bits,
// spread over `symbols` symbols: leaves of a binary tree split at random.
std::vector<uint8_t> CompleteLengths(std::size_t symbols, std::size_t used, uint32_t seed) {
  // Starts from the complete two-leaf code {1, 1} and repeatedly splits a random leaf shallower
  // than 16 into two leaves one level deeper, so the lengths always form a complete code; for
  // example, {1, 1} can become {2, 1, 2}. Leaves already at depth 16 are drawn again.
  std::vector<uint8_t> leaves = {1, 1};
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  while (leaves.size() < used) {
    const std::size_t at = next() % leaves.size();
    if (leaves[at] >= 16) continue;
    const uint8_t depth = static_cast<uint8_t>(leaves[at] + 1);
    leaves[at] = depth;
    leaves.push_back(depth);
  }
  std::vector<uint8_t> lengths(symbols, 0);
  std::vector<std::size_t> order(symbols);
  for (std::size_t i = 0; i < symbols; ++i) order[i] = i;
  // A Fisher–Yates shuffle of the symbol order. The leaf lengths go to the first `used` symbols in
  // that order and every other symbol keeps length 0, so used must not exceed symbols.
  for (std::size_t i = symbols; i > 1; --i) std::swap(order[i - 1], order[next() % i]);
  for (std::size_t i = 0; i < leaves.size(); ++i) lengths[order[i]] = leaves[i];
  return lengths;
}

std::vector<Seed> ArchiveSeeds() {
  const DemoGame game = BuildDemoGame();
  std::vector<Seed> seeds;
  // Builds one demo mod per coding method, each named after the method's id.
  for (const uint8_t method : {kMethodStored, kMethodRle, kMethodLzh, kMethodLh5}) {
    seeds.push_back({"demo_" + std::string(kMethodIds[method]), WriteModArchive(BuildDemoMod(game, method))});
  }
  ModArchive locked;
  locked.methodId = "LH5";
  // Adds four locked copies of the same replacement, one per method, all expanding with kFuzzKey,
  // followed by a custom-method entry holding stored bytes.
  for (const uint8_t method : {kMethodStored, kMethodRle, kMethodLzh, kMethodLh5}) {
    ModEntry entry = ReplacementEntry("E" + std::to_string(method), game.Find("generic.txd", "wheel"), method, method);
    entry.lock = 2;
    entry.key = kFuzzKey;
    locked.entries.push_back(entry);
  }
  ModEntry custom;
  custom.name = "custom";
  custom.method = kMethodCustom;
  custom.stored = Bytes("anything");
  locked.entries.push_back(custom);
  seeds.push_back({"locked", WriteModArchive(locked)});
  return seeds;
}

std::vector<Seed> IndexSeeds() {
  const DemoGame game = BuildDemoGame();
  // Expects every path asked for to be present in the demo game.
  auto file = [&game](const std::string& path) {
    return std::find_if(game.files.begin(), game.files.end(),
                        [&](const GameFileBytes& f) { return f.path == path; })->bytes;
  };
  // Kind 0 gives a lowercase directory-and-data pair; kind 3 below gives a standalone dictionary
  // with capital extensions, matching IndexTarget's kind bits.
  std::vector<uint8_t> pair = {0};
  AppendPart(pair, file("models/gta3.dir"));
  const auto img = file("models/gta3.img");
  pair.insert(pair.end(), img.begin(), img.end());
  std::vector<uint8_t> standalone = {3};
  const auto txd = file("txd/menu.txd");
  standalone.insert(standalone.end(), txd.begin(), txd.end());
  return {{"demo_img", pair}, {"demo_txd", standalone}};
}

// A one-dictionary game whose every texture a small mod replaces.
std::vector<BundleFile> SmallGame() {
  Dictionary dictionary;
  Texture a;
  a.name = "a";
  a.width = a.height = 2;
  a.image = Noise(8, 1);
  // b starts as a copy of a, then becomes 8-bit paletted with four pixel bytes and a 16-byte
  // palette.
  Texture b = a;
  b.name = "b";
  b.rasterCode = kRaster8BitPaletted;
  b.image = Noise(4, 2);
  b.palette = Noise(16, 3);
  dictionary.textures = {a, b};
  // The two rows spell the dictionary's file name, and one texture name, in different case.
  const std::vector<ModListRow> rows = {{"T.TXD", "t.txd", "a", "a", 16}, {"t.txd", "t.txd", "B", "b", 8}};
  ModArchive mod;
  mod.entries = {FileListEntry(rows, kMethodRle)};
  ModEntry ea;
  ea.name = "a";
  ea.data = TextureImage(a);
  // Flipping the last byte makes each replacement differ from the original texture, so an
  // injection shows up in the file bytes the run target compares.
  ea.data.back() ^= 0xFF;
  ModEntry eb;
  eb.name = "b";
  eb.data = TextureImage(b);
  eb.method = kMethodLh5;
  eb.data.back() ^= 0xFF;
  mod.entries.push_back(ea);
  mod.entries.push_back(eb);
  return {{"s.GTA3_Mod", WriteModArchive(mod)}, {"t.txd", EncodeDictionary(dictionary)}};
}

// A mod list that calls a 16-bit texture paletted: its image size is read
// from the next texture's pixels, where imageSize stands, and a replacement
// of that size overwrites the start of the next texture too, or would run
// past the end of the file. The replacement is stored with checksum 0, which
// a stored entry accepts whatever its bytes.
std::vector<BundleFile> MisreadGame(int32_t imageSize) {
  Texture wheel;
  wheel.name = "wheel";
  wheel.image = Noise(8, 4);
  Texture decoy;
  decoy.name = "decoy";
  decoy.image = Noise(1200, 5);
  // The wheel takes bytes 28 to 163 and the decoy's pixels start at 280;
  // a paletted header at 28 keeps its image size at 1164.
  WriteInt32LE(decoy.image.data() + 884, imageSize);
  Dictionary dictionary;
  dictionary.textures = {wheel, decoy};
  ModArchive mod;
  mod.entries = {FileListEntry({{"t.txd", "t.txd", "wheel", "w", 8}})};
  ModEntry w;
  w.name = "w";
  w.data = TextureImage(wheel);
  w.data.resize(static_cast<std::size_t>(1140 + imageSize), 0x33);
  w.checksum = 0;
  mod.entries.push_back(w);
  return {{"m.GTA3_Mod", WriteModArchive(mod)}, {"t.txd", EncodeDictionary(dictionary)}};
}

std::vector<Seed> RunSeeds() {
  const DemoGame game = BuildDemoGame();
  std::vector<Seed> seeds;
  for (const uint8_t method : {kMethodStored, kMethodRle, kMethodLzh, kMethodLh5}) {
    // The mod archive comes first because the run target takes the first bundle file as the mod
    // file; the game files follow under their own paths.
    std::vector<BundleFile> files = {{"Demo.GTA3_Mod", WriteModArchive(BuildDemoMod(game, method))}};
    for (const GameFileBytes& f : game.files) files.push_back({f.path, f.bytes});
    seeds.push_back({"demo_" + std::string(kMethodIds[method]), EncodeBundle(files)});
  }
  seeds.push_back({"small", EncodeBundle(SmallGame())});
  seeds.push_back({"bits_misread", EncodeBundle(MisreadGame(100))});
  seeds.push_back({"bits_misread_past_end", EncodeBundle(MisreadGame(5000))});
  return seeds;
}

}  // namespace

std::vector<Seed> SeedsFor(std::string_view target) {
  // A target name matching no branch falls through to the sample loop, matches none of its cases
  // there, and gets no seeds.
  std::vector<Seed> seeds;
  if (target == "archive") return ArchiveSeeds();
  if (target == "index") return IndexSeeds();
  if (target == "run") return RunSeeds();
  if (target == "modlist") {
    const std::vector<ModListRow> rows = {
        {"models\\gta3.dir", "generic.txd", "wheel", "wheel.raw", 16},
        {"txd\\MENU.txd", "menu.txd", "title", "title.raw", 32},
        {"MODELS\\gta3.dir", "hud.txd", "a name of more than forty bytes in all", "x", 8}};
    return {{"three_rows", EncodeModList(rows)}, {"one_row", EncodeModList(std::span(rows).first(1))}};
  }
  if (target == "lh5_table") {
    const struct {
      const char* name;
      int tableBits;
      std::size_t symbols, used;
    } shapes[] = {{"lengths_code", 8, 19, 12}, {"position_code", 8, 14, 14}, {"char_code", 12, 510, 300},
                  {"deep", 4, 40, 40}, {"two", 1, 2, 2}};
    uint32_t seed = 1;
    for (const auto& s : shapes) {
      // Stores tableBits - 1 so that the target's 1 + byte mod 12 gives tableBits back; for
      // example, char_code's 12 is stored as 11.
      std::vector<uint8_t> bytes = {static_cast<uint8_t>(s.tableBits - 1)};
      const auto lengths = CompleteLengths(s.symbols, s.used, seed++);
      bytes.insert(bytes.end(), lengths.begin(), lengths.end());
      seeds.push_back({s.name, bytes});
    }
    return seeds;
  }
  // rle, lzh and lh5 each get every sample encoded, with lzh and lh5 behind a Destsize equal to
  // the sample's length; roundtrip gets the raw samples.
  for (const Seed& sample : Samples()) {
    const auto size = static_cast<int32_t>(sample.bytes.size());
    if (target == "rle") seeds.push_back({sample.name, RleEncode(sample.bytes)});
    if (target == "lzh") seeds.push_back({sample.name, Prefixed(size, LzhEncode(sample.bytes))});
    if (target == "lh5") seeds.push_back({sample.name, Prefixed(size, Lh5Encode(sample.bytes))});
    if (target == "roundtrip") seeds.push_back(sample);
  }
  return seeds;
}

}  // namespace kestrel::fuzz
