// The dictionary scan: the texture layout of every raster code, which
// entries are dictionaries, the lookup keys, and damaged or cut data files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "gamefiles/archive_index.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"
#include "tools/game_writer.h"

namespace kestrel {
namespace {

using testing::RandomBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
using tools::Dictionary;
using tools::ImgEntry;
using tools::Texture;

// Renders an optional field for Describe: "-" when unset, otherwise the text itself, true or
// false, or the number.
template <class T>
std::string Optional(const std::optional<T>& value) {
  if (!value) return "-";
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return *value ? "true" : "false";
  } else {
    return std::to_string(*value);
  }
}

// Flattens every field of a row into one line, so a mismatch prints readable rows that can be
// compared field by field.
std::string Describe(const TextureTableRow& row) {
  return "Pos=" + std::to_string(row.Pos) + " DirID=" + std::to_string(row.DirID) +
         " Name=" + row.Name + " Desc=" + row.Desc + " Kombi=" + row.Kombi +
         " Dimensions=" + row.Dimensions + " Width=" + std::to_string(row.Width) +
         " Height=" + std::to_string(row.Height) + " Type=" + Optional(row.Type) +
         " Bits=" + Optional(row.Bits) + " Paletted=" + Optional(row.Paletted) +
         " ImagePos=" + Optional(row.ImagePos) + " Size=" + Optional(row.Size) +
         " SizeBytes=" + std::to_string(row.SizeBytes) + " FPos=" + std::to_string(row.FPos);
}

std::vector<std::string> Describe(const std::vector<TextureTableRow>& rows) {
  std::vector<std::string> described;
  for (const TextureTableRow& row : rows) described.push_back(Describe(row));
  return described;
}

// Builds a 4x2 texture whose second name is the first plus "a", which the rows show as Desc. Only
// the 8-bit paletted code gets a 1024-byte palette. The image holds imageSize random bytes, and
// seed varies their content so dictionaries differ.
Texture Tex(uint32_t code, std::string name, int32_t imageSize, uint32_t seed = 1) {
  Texture t;
  t.rasterCode = code;
  t.name = std::move(name);
  t.secondName = t.name + "a";
  t.width = 4;
  t.height = 2;
  if (code == tools::kRaster8BitPaletted) t.palette = RandomBytes(1024, seed + 100);
  t.image = RandomBytes(static_cast<std::size_t>(imageSize), seed);
  return t;
}

Dictionary Dict(std::vector<Texture> textures) {
  Dictionary d;
  d.textures = std::move(textures);
  return d;
}

// Keeps the directory table, the texture table and the data-file name between calls; the damage
// and cut tests expect each IndexAndScan to replace the rows of the one before.
class ScanTest : public ::testing::Test {
 protected:
  // Writes a lone dictionary file and returns its path, for IndexArchive to treat as the archive.
  std::string WriteStandalone(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFileBytes(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  // Writes name.dir and name.img; returns the directory file's path.
  std::string WriteImg(const std::string& name, const tools::ImgFiles& files) {
    WriteFileBytes(dir_ / (name + ".dir"), files.dir);
    WriteFileBytes(dir_ / (name + ".img"), files.img);
    return (dir_ / (name + ".dir")).string();
  }

  // IndexArchive fills the directory table and names the data file, and ScanDictionaries then
  // reads that file, so the two must run in this order.
  std::vector<std::string> IndexAndScan(const std::string& archivePath) {
    IndexArchive(archivePath, dirTable_, textures_, dataFileName_);
    ScanDictionaries(dataFileName_, dirTable_, textures_);
    return Describe(textures_.Rows());
  }

  ScratchDir dir_;
  DirTable dirTable_{kDirTableCapacity};
  TextureTable textures_{kTextureTableCapacity};
  std::string dataFileName_;
};

// nextHeaderAt is the FPos expected for the texture that follows, which shows how far the scan
// steps over the texture under test.
struct FigureCase {
  std::string name;
  std::function<Texture()> texture;
  std::string row;           // of the texture under test, at FPos 28
  int32_t nextHeaderAt = 0;  // where the texture after it is read
};
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class ScanFigures : public ScanTest, public ::testing::WithParamInterface<FigureCase> {};

// The following texture is always a 16-bit "next" with 8 image bytes; its FPos, key and Pos 2
// check that the scan skipped the first texture by its full size and numbers textures within a
// dictionary from 1.
TEST_P(ScanFigures, DescribeTheTextureAndFindTheNextOne) {
  Texture next = Tex(tools::kRaster16Bit, "next", 8);
  const std::vector<std::string> rows = IndexAndScan(
      WriteStandalone("menu.txd", tools::EncodeDictionary(Dict({GetParam().texture(), next}))));

  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], GetParam().row);
  EXPECT_EQ(textures_.Rows()[1].FPos, GetParam().nextHeaderAt);
  EXPECT_EQ(textures_.Rows()[1].Kombi, "menu.txd.next");
  EXPECT_EQ(textures_.Rows()[1].Pos, 2);
}

Texture With(Texture t, const std::function<void(Texture&)>& change) {
  change(t);
  return t;
}

// In every figure the next header lies 12 bytes past FPos + SizeBytes: 28 + 628 + 12 = 668. For
// the three accepted codes, SizeBytes is 116 plus palette and image bytes (116 + 1024 + 4096 =
// 5236), and ImagePos is 140, which is 112 past FPos. Size is 512 although 64x128 at 16 bits would
// need 16384 bytes, so Size is not derived from the dimensions. The two other codes get SizeBytes
// 100 and no Type, Bits, Paletted, ImagePos or Size.
INSTANTIATE_TEST_SUITE_P(
    TextureScan, ScanFigures,
    ::testing::Values(
        FigureCase{"SixteenBit",
                   [] {
                     return With(Tex(tools::kRaster16Bit, "logo", 512), [](Texture& t) {
                       t.width = 64;
                       t.height = 128;
                     });
                   },
                   "Pos=1 DirID=1 Name=logo Desc=logoa Kombi=menu.txd.logo Dimensions=64x128 "
                   "Width=64 Height=128 Type=16bit Bits=16 Paletted=false ImagePos=140 Size=512 "
                   "SizeBytes=628 FPos=28",
                   668},
        FigureCase{"EightBitPaletted", [] { return Tex(tools::kRaster8BitPaletted, "pal", 4096); },
                   "Pos=1 DirID=1 Name=pal Desc=pala Kombi=menu.txd.pal Dimensions=4x2 Width=4 "
                   "Height=2 Type=8bit paletted Bits=8 Paletted=true ImagePos=140 Size=4096 "
                   "SizeBytes=5236 FPos=28",
                   28 + 5248},
        FigureCase{"ThirtyTwoBit", [] { return Tex(tools::kRaster32Bit, "rgba", 256); },
                   "Pos=1 DirID=1 Name=rgba Desc=rgbaa Kombi=menu.txd.rgba Dimensions=4x2 Width=4 "
                   "Height=2 Type=32bit Bits=32 Paletted=false ImagePos=140 Size=256 "
                   "SizeBytes=372 FPos=28",
                   28 + 384},
        FigureCase{
            "OtherRasterCode",
            [] { return With(Tex(0x40118, "dxt", 0), [](Texture& t) { t.headerOnly = true; }); },
            "Pos=1 DirID=1 Name=dxt Desc=dxta Kombi=menu.txd.dxt Dimensions=4x2 Width=4 "
            "Height=2 Type=- Bits=- Paletted=- ImagePos=- Size=- SizeBytes=100 FPos=28",
            28 + 112},
        FigureCase{
            "CodeDifferingInAnUpperByte",
            [] { return With(Tex(0x01040110, "odd", 0), [](Texture& t) { t.headerOnly = true; }); },
            "Pos=1 DirID=1 Name=odd Desc=odda Kombi=menu.txd.odd Dimensions=4x2 Width=4 "
            "Height=2 Type=- Bits=- Paletted=- ImagePos=- Size=- SizeBytes=100 FPos=28",
            28 + 112},
        FigureCase{"WidestAndEmptyImage",
                   [] {
                     return With(Tex(tools::kRaster16Bit, "wide", 0), [](Texture& t) {
                       t.width = 0xFFFF;
                       t.height = 7;
                     });
                   },
                   "Pos=1 DirID=1 Name=wide Desc=widea Kombi=menu.txd.wide Dimensions=65535x7 "
                   "Width=65535 Height=7 Type=16bit Bits=16 Paletted=false ImagePos=140 Size=0 "
                   "SizeBytes=116 FPos=28",
                   28 + 128},
        FigureCase{"NamesOfThirtyTwoBytesAndCutAtZero",
                   [] {
                     return With(Tex(tools::kRaster16Bit, "", 4), [](Texture& t) {
                       t.name = "abcdefghijklmnopqrstuvwxyz012345";
                       t.secondName = std::string("mask\0junk", 9);
                     });
                   },
                   "Pos=1 DirID=1 Name=abcdefghijklmnopqrstuvwxyz012345 Desc=mask "
                   "Kombi=menu.txd.abcdefghijklmnopqrstuvwxyz012345 Dimensions=4x2 Width=4 "
                   "Height=2 Type=16bit Bits=16 Paletted=false ImagePos=140 Size=4 "
                   "SizeBytes=120 FPos=28",
                   28 + 132}),
    [](const auto& info) { return info.param.name; });

// A 24-character dictionary name, the dot and a 32-character texture name make 57 characters, and
// the key keeps all of them along with the texture name's uppercase spelling.
TEST_F(ScanTest, LongestKeyIsStoredWhole) {
  const std::string dictionaryName = "abcdefghijklmnopqrst.txd";
  const std::string textureName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const std::vector<ImgEntry> entries = {
      {dictionaryName, tools::EncodeDictionary(Dict({Tex(tools::kRaster16Bit, textureName, 4)}))}};
  IndexAndScan(WriteImg("gta3", tools::BuildImgArchive(entries)));

  ASSERT_EQ(textures_.Rows().size(), 1u);
  EXPECT_EQ(textures_.Rows()[0].Kombi, dictionaryName + "." + textureName);
  EXPECT_EQ(textures_.Rows()[0].Kombi.size(), 57u);
}

TEST_F(ScanTest, VisitsOnlyEntriesNamedLikeDictionariesInDirectoryOrder) {
  auto entry = [](std::string name, std::vector<Texture> textures) {
    return ImgEntry{std::move(name), tools::EncodeDictionary(Dict(std::move(textures)))};
  };
  const std::vector<ImgEntry> entries = {
      entry("model.dff", {Tex(tools::kRaster16Bit, "m", 4)}),
      entry("MENU.TXD", {Tex(tools::kRaster16Bit, "a", 4), Tex(tools::kRaster32Bit, "b", 8)}),
      entry("txdlist", {Tex(tools::kRaster16Bit, "l", 4)}),
      entry("menu.txd.bak", {Tex(tools::kRaster8BitPaletted, "c", 16)}),
  };
  const tools::ImgFiles files = tools::BuildImgArchive(entries);
  IndexAndScan(WriteImg("gta3", files));

  std::vector<std::string> keys;
  for (const TextureTableRow& row : textures_.Rows()) {
    keys.push_back(row.Kombi + " Pos=" + std::to_string(row.Pos) +
                   " DirID=" + std::to_string(row.DirID) + " FPos=" + std::to_string(row.FPos));
  }
  // EntryStart gives where an entry begins in the data file. The first texture header lies 28
  // bytes in, and the second lies 132 bytes further, as a 16-bit texture with 4 image bytes takes.
  const int32_t menu = files.EntryStart(1);
  const int32_t bak = files.EntryStart(3);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "MENU.TXD.a Pos=1 DirID=2 FPos=" + std::to_string(menu + 28),
                      "MENU.TXD.b Pos=2 DirID=2 FPos=" + std::to_string(menu + 28 + 132),
                      "menu.txd.bak.c Pos=1 DirID=4 FPos=" + std::to_string(bak + 28)}));
}

TEST_F(ScanTest, ArchiveWithoutDictionariesListsNoTextures) {
  // Entries whose names are not dictionaries, even an empty one, add no rows.
  const std::vector<ImgEntry> entries = {{"model.dff", RandomBytes(300, 3)}, {"txdlist", {}}};
  EXPECT_TRUE(IndexAndScan(WriteImg("gta3", tools::BuildImgArchive(entries))).empty());
}

// Two dictionaries of the same name give two rows with the same key, and Locate's
// current-row-first rule decides which of them is found.
TEST_F(ScanTest, SameKeyInTwoDictionariesOfOneNameLocatesTheEarlierRow) {
  const std::vector<ImgEntry> entries = {
      {"menu.txd", tools::EncodeDictionary(Dict({Tex(tools::kRaster16Bit, "logo", 8, 1)}))},
      {"hud.txd", tools::EncodeDictionary(Dict({Tex(tools::kRaster16Bit, "radar", 8, 2)}))},
      {"menu.txd", tools::EncodeDictionary(Dict({Tex(tools::kRaster32Bit, "logo", 16, 3)}))},
  };
  const tools::ImgFiles files = tools::BuildImgArchive(entries);
  IndexAndScan(WriteImg("gta3", files));

  ASSERT_EQ(textures_.Rows().size(), 3u);
  EXPECT_EQ(textures_.Rows()[0].Kombi, "menu.txd.logo");
  EXPECT_EQ(textures_.Rows()[2].Kombi, "menu.txd.logo");
  EXPECT_EQ(textures_.Rows()[0].DirID, 1);
  EXPECT_EQ(textures_.Rows()[2].DirID, 3);

  // From hud.txd.radar, whose key differs, Locate falls back to table order and lands on the first
  // menu.txd.logo.
  textures_.First();
  textures_.Next();  // on hud.txd.radar
  ASSERT_TRUE(textures_.Locate(&TextureTableRow::Kombi, "MENU.TXD.LOGO"));
  EXPECT_EQ(textures_.Current().FPos, files.EntryStart(0) + 28);

  // With the cursor on the second menu.txd.logo, the current row already matches, so Locate stays
  // there.
  textures_.Next();
  textures_.Next();  // on the second menu.txd.logo
  ASSERT_TRUE(textures_.Locate(&TextureTableRow::Kombi, "menu.txd.logo"));
  EXPECT_EQ(textures_.Current().FPos, files.EntryStart(2) + 28);
}

// A dictionary of three textures, one of each accepted code.
Dictionary Sample() {
  return Dict({Tex(tools::kRaster16Bit, "first", 64, 1),
               Tex(tools::kRaster8BitPaletted, "second", 256, 2),
               Tex(tools::kRaster32Bit, "third", 128, 3)});
}

// intactRows counts how many rows of the undamaged scan must stay exactly as they were.
struct DamageCase {
  std::string name;
  std::function<void(Dictionary&)> damage;
  std::size_t intactRows;  // rows that stay exactly as in the undamaged file
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedDictionary : public ScanTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDictionary, KeepsTheRowsBeforeTheDamage) {
  const std::vector<std::string> intact =
      IndexAndScan(WriteStandalone("intact.txd", tools::EncodeDictionary(Sample())));
  Dictionary damaged = Sample();
  GetParam().damage(damaged);
  const std::vector<std::string> rows =
      IndexAndScan(WriteStandalone("damaged.txd", tools::EncodeDictionary(damaged)));

  // The expected rows are the intact ones with the file name in their key swapped; 10 is the
  // length of "intact.txd".
  std::vector<std::string> expected(intact.begin(), intact.begin() + GetParam().intactRows);
  for (std::string& row : expected) row.replace(row.find("intact.txd"), 10, "damaged.txd");
  EXPECT_EQ(rows, expected);
}

// Sample holds three textures with 64, 256 and 128 image bytes. The count is capped by the
// textures actually present, and zero or negative counts list none. A bad image size drops its
// texture and every texture after it: 129 on the third texture's 128 bytes reaches one byte past
// the data, so two rows remain, while a negative or oversized value on the first texture drops all
// rows. Zeros after the last texture add no rows, even under a huge count.
INSTANTIATE_TEST_SUITE_P(
    TextureScan, DamagedDictionary,
    ::testing::Values(
        DamageCase{"CountZero", [](Dictionary& d) { d.count = 0; }, 0},
        DamageCase{"CountNegative", [](Dictionary& d) { d.count = -1; }, 0},
        DamageCase{"CountMostNegative",
                   [](Dictionary& d) { d.count = std::numeric_limits<int32_t>::min(); }, 0},
        DamageCase{"CountBelowTheTexturesPresent", [](Dictionary& d) { d.count = 2; }, 2},
        DamageCase{"CountAboveTheTexturesPresent", [](Dictionary& d) { d.count = 4; }, 3},
        DamageCase{"CountHuge",
                   [](Dictionary& d) { d.count = std::numeric_limits<int32_t>::max(); }, 3},
        DamageCase{"HugeCountOverTrailingZeros",
                   [](Dictionary& d) {
                     d.count = std::numeric_limits<int32_t>::max();
                     d.tail.assign(111, 0);
                   },
                   3},
        DamageCase{"NegativeImageSize", [](Dictionary& d) { d.textures[1].imageSize = -1; }, 1},
        DamageCase{"ImageSizeOnePastTheEnd", [](Dictionary& d) { d.textures[2].imageSize = 129; },
                   2},
        DamageCase{"ImageSizeFarPastTheEnd",
                   [](Dictionary& d) { d.textures[0].imageSize = 1 << 30; }, 0},
        DamageCase{
            "ImageSizeLargest",
            [](Dictionary& d) { d.textures[1].imageSize = std::numeric_limits<int32_t>::max(); },
            1}),
    [](const auto& info) { return info.param.name; });

struct CutCase {
  std::string name;
  bool inImg;  // else a standalone dictionary
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutDataFile : public ScanTest, public ::testing::WithParamInterface<CutCase> {};

// Every length of the data file is tried: a texture has a row exactly when
// it lies wholly inside what is left, and that row is as in the whole file.
TEST_P(CutDataFile, ListsOnlyTexturesWhollyPresent) {
  // The header-only texture with an unlisted code goes in second place, so cuts also land inside
  // and just after a texture that has no image fields.
  Dictionary withUnknownCode = Sample();
  Texture unknown = Tex(0x40104, "unknown", 0, 4);
  unknown.headerOnly = true;
  withUnknownCode.textures.insert(withUnknownCode.textures.begin() + 1, unknown);
  const Dictionary small = Dict({Tex(tools::kRaster32Bit, "tiny", 4, 5)});

  std::string archive;
  std::vector<uint8_t> whole;
  std::vector<int32_t> ends;
  // PlaceTextures reports where each texture ends in the data file; a row is expected exactly when
  // that end lies within the cut length.
  const auto collectEnds = [&ends](const Dictionary& d, int32_t start) {
    for (const tools::PlacedTexture& placed : tools::PlaceTextures(d, start)) {
      ends.push_back(placed.end);
    }
  };
  if (GetParam().inImg) {
    const std::vector<ImgEntry> entries = {{"small.txd", tools::EncodeDictionary(small)},
                                           {"MENU.txd", tools::EncodeDictionary(withUnknownCode)}};
    const tools::ImgFiles files = tools::BuildImgArchive(entries);
    archive = WriteImg("gta3", files);
    whole = files.img;
    // Cut just past the last dictionary: the padding after it adds nothing.
    whole.resize(static_cast<std::size_t>(files.EntryStart(1)) + entries[1].data.size());
    collectEnds(small, files.EntryStart(0));
    collectEnds(withUnknownCode, files.EntryStart(1));
  } else {
    whole = tools::EncodeDictionary(withUnknownCode);
    archive = WriteStandalone("menu.txd", whole);
    collectEnds(withUnknownCode, 0);
  }
  const std::filesystem::path dataFile = dir_ / (GetParam().inImg ? "gta3.img" : "menu.txd");
  // The data file is rewritten with exactly the bytes under test: for the image archive this drops
  // the padding after the last entry, and for a lone dictionary it is the same file as the
  // archive.
  WriteFileBytes(dataFile, whole);
  // The full scan gives the reference rows; each cut must list unchanged those whose texture ends
  // within it.
  const std::vector<std::string> full = IndexAndScan(archive);
  ASSERT_EQ(full.size(), ends.size());

  // Shortest last, so each length is one truncation of the previous file.
  for (std::size_t length = whole.size() + 1; length-- > 0;) {
    // The loop starts at the whole size and goes down to an empty file.
    std::filesystem::resize_file(dataFile, length);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < full.size(); ++i) {
      if (static_cast<std::size_t>(ends[i]) <= length) expected.push_back(full[i]);
    }
    ASSERT_EQ(IndexAndScan(archive), expected) << "length " << length;
  }
}

INSTANTIATE_TEST_SUITE_P(TextureScan, CutDataFile,
                         ::testing::Values(CutCase{"StandaloneDictionary", false},
                                           CutCase{"ImgData", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ScanTest, DictionaryEntryPastTheEndOfTheDataFileListsNothing) {
  const std::vector<ImgEntry> entries = {
      {"menu.txd", tools::EncodeDictionary(Dict({Tex(tools::kRaster16Bit, "logo", 8)}))}};
  tools::ImgFiles files = tools::BuildImgArchive(entries);
  // far.txd lies beyond the data file and must list nothing without stopping the scan, while
  // alsomenu.txd reads the same bytes as menu.txd, so its logo is listed again under its own name.
  files.directory.push_back({100, 1, "far.txd"});
  files.directory.push_back({0, 1, "alsomenu.txd"});
  // The directory file is encoded again so that the two added entries are written out.
  files.dir = tools::EncodeDirectory(files.directory);

  IndexAndScan(WriteImg("gta3", files));

  std::vector<std::string> keys;
  for (const TextureTableRow& row : textures_.Rows()) keys.push_back(row.Kombi);
  EXPECT_EQ(keys, (std::vector<std::string>{"menu.txd.logo", "alsomenu.txd.logo"}));
}

struct DataFileFailureCase {
  std::string name;
  std::function<void(const std::filesystem::path&)> prepare;
};
void PrintTo(const DataFileFailureCase& c, std::ostream* os) { *os << c.name; }

class DataFileFailure : public ScanTest,
                        public ::testing::WithParamInterface<DataFileFailureCase> {};

// Only gta3.dir is written, so indexing succeeds but the data file cannot be opened as a file.
TEST_P(DataFileFailure, RaisesAndKeepsTheDirectory) {
  const std::vector<ImgEntry> entries = {
      {"menu.txd", tools::EncodeDictionary(Dict({Tex(tools::kRaster16Bit, "logo", 8)}))}};
  WriteFileBytes(dir_ / "gta3.dir", tools::BuildImgArchive(entries).dir);
  GetParam().prepare(dir_.Path());

  IndexArchive((dir_ / "gta3.dir").string(), dirTable_, textures_, dataFileName_);
  // The scan must throw EFileOpenError before adding any row, and the directory that IndexArchive
  // read stays in place.
  EXPECT_THROW(ScanDictionaries(dataFileName_, dirTable_, textures_), EFileOpenError);
  EXPECT_TRUE(textures_.Rows().empty());
  ASSERT_EQ(dirTable_.Rows().size(), 1u);
  EXPECT_EQ(dirTable_.Rows()[0].Name, "menu.txd");
}

// A folder in the image file's place must fail like a missing file rather than be read as empty.
INSTANTIATE_TEST_SUITE_P(TextureScan, DataFileFailure,
                         ::testing::Values(DataFileFailureCase{"MissingImg", [](const auto&) {}},
                                           DataFileFailureCase{"FolderWhereTheImgShouldBe",
                                                               [](const auto& root) {
                                                                 std::filesystem::create_directory(
                                                                     root / "gta3.img");
                                                               }}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrel
