// kestrel-mod: its parts in-process (packing, the dry run, names), and the
// built binary on scratch copies of generated game folders, next to the
// built kestrel, with whole outputs and every byte of the files compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "driver/messages.h"
#include "driver/patch_run.h"
#include "modtool/cli.h"
#include "modtool/dry_run.h"
#include "modtool/errors.h"
#include "modtool/pack.h"
#include "platform/bytes.h"
#include "platform/console.h"
#include "platform/text.h"
#include "tests/support/outcome_dictionary.h"
#include "tests/support/test_support.h"
#include "tools/demo_game.h"
#include "tools/game_writer.h"
#include "tools/mod_writer.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using modtool::Replacement;
using testing::CrLfLines;
using testing::ReadFileBytes;
using testing::RunResult;
using testing::ScratchDir;
using testing::WriteFileBytes;
using namespace tools;

constexpr uint8_t kPackedMethods[] = {kMethodStored, kMethodRle, kMethodLzh, kMethodLh5};

// Names each instantiated case after the method's id in kMethodIds, indexed by the method byte
// itself, so a failing run shows which method it used.
std::string MethodParamName(const ::testing::TestParamInfo<uint8_t>& info) {
  return std::string(kMethodIds[info.param]);
}

// kMethodIds holds the upper-case ids that list prints, such as "NON", while --method takes them
// in lower case ("non", "rle", "lzh", "lh5").
std::string LowerMethod(uint8_t method) { return AsciiLower(kMethodIds[method]); }

// Splits on any run of whitespace, so a row of list output can be compared column by column
// however wide its padding is.
std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

// Splits at '\n' only; a '\r' before it stays on the line, and a final newline does not add an
// empty last element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Scratch copies of the demo game, with kestrel and kestrel-mod run in them.
class ModToolTest : public ::testing::Test {
 protected:
  // The outcome dictionary is added before the game is written so that rows naming txd\outcome.txd
  // find a real file; game_ itself is already built by its member initializer when this runs.
  void SetUp() override {
    game_.files.push_back({"txd/outcome.txd", EncodeDictionary(testing::OutcomeDictionary())});
    game_.WriteTo(dir_.Path());
  }

  RunResult Mod(const std::vector<std::string>& args) {
    // The binary path is made absolute because the program runs with the scratch folder as its
    // working directory, where a relative build path would not resolve.
    return testing::RunProgram(fs::absolute(KESTREL_MOD_BINARY).string(), args, dir_.Path());
  }
  // kestrel gets the mod name as its only argument and runs in the scratch folder, so it finds the
  // game files there by their relative names.
  RunResult Kestrel(const std::string& mod) { return testing::RunKestrel({mod}, dir_.Path()); }

  void WriteMod(const std::string& name, const ModArchive& mod) {
    WriteFileBytes(dir_ / name, WriteModArchive(mod));
  }

  // Writes each replacement as rep/<texture>.raw and a manifest naming them.
  void WriteManifest(const std::string& name, const std::vector<ModListRow>& rows,
                     const std::vector<std::vector<uint8_t>>& images) {
    // The header ends in "\n" while each row ends in "\r\n", and the file column is written as
    // rep\<name> with a backslash although the image lies at rep/<name>. A manifest built here
    // therefore only works if the reader accepts both line ends and Windows separators.
    std::string text = "# replacements\nIMGName\tTXDname\tImageName\tfile\tBits\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // images[i] belongs to rows[i]; the caller keeps the two vectors the same length.
      WriteFileBytes(dir_ / "rep" / rows[i].arcName, images[i]);
      text += rows[i].imgName + "\t" + rows[i].txdName + "\t" + rows[i].imageName + "\trep\\" +
              rows[i].arcName + "\t" + std::to_string(rows[i].bits) + "\r\n";
    }
    WriteFileBytes(dir_ / name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // Reads every game file back from disk. Comparing the result with OriginalGameFiles, a map keyed
  // by path, checks every byte of every file at once.
  std::map<std::string, std::vector<uint8_t>> GameFiles() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const GameFileBytes& file : game_.files) files[file.path] = ReadFileBytes(dir_ / file.path);
    return files;
  }
  // The bytes as generated, before any program touched the folder.
  std::map<std::string, std::vector<uint8_t>> OriginalGameFiles() {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const GameFileBytes& file : game_.files) files[file.path] = file.bytes;
    return files;
  }
  // Lists every file and directory under the scratch folder, relative to it. Taking this before
  // and after a command shows that the command created nothing, including stray temporary files,
  // and removed nothing.
  std::set<std::string> FolderContents() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
      names.insert(fs::relative(entry.path(), dir_.Path()).string());
    }
    return names;
  }

  ScratchDir dir_;
  DemoGame game_ = BuildDemoGame();
};

// PatchRun finds game files from the working directory, as kestrel does.
class WorkingDirectory {
 public:
  // Changes the process's working directory for the guard's lifetime; the destructor puts back the
  // previous one. Copying is deleted so the directory is restored exactly once.
  explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
  }
  ~WorkingDirectory() { fs::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous_;
};

// kestrel's lines without its banner.
std::string WithoutBanner(const std::string& out) {
  // rfind(banner, 0) == 0 tests for a prefix. If the banner is missing the expectation fails, but
  // banner.size() characters are still dropped, so the caller's comparison also fails visibly.
  const std::string banner = BannerLine() + "\r\n";
  EXPECT_EQ(out.rfind(banner, 0), 0u) << out;
  return out.substr(banner.size());
}

// ---------------------------------------------------------------------------
// pack, then list, extract, check and kestrel

class PackRoundTrip : public ModToolTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(PackRoundTrip, ListExtractCheckAndKestrelSeeWhatWasPacked) {
  // Runs once for each value of kPackedMethods, packing every entry with that single method.
  const uint8_t method = GetParam();
  const KnownTexture& wheel = game_.Find("generic.txd", "wheel");
  const KnownTexture& logo = game_.Find("generic.txd", "logo");
  const KnownTexture& title = game_.Find("menu.txd", "title");
  const std::vector<ModListRow> rows = {
      {"models\\gta3.dir", "generic.txd", "wheel", "wheel.raw", 16},
      {"models\\gta3.dir", "generic.txd", "logo", "logo.raw", 8},
      {"txd\\menu.txd", "menu.txd", "title", "title.raw", 32},
  };
  const std::vector<std::vector<uint8_t>> images = {
      Repaint(wheel.place.image, 1), Repaint(logo.place.image, 2), Repaint(title.place.image, 3)};
  WriteManifest("list.tsv", rows, images);

  // A manifest of three rows goes in, giving a mod of four entries: the mod list first, then one
  // entry per row, in manifest order.
  const RunResult pack = Mod({"pack", "-o", "Mod.GTA3_Mod", "--method", LowerMethod(method), "list.tsv"});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.err, "");

  // Every entry is listed with the method asked for, and reads back.
  const RunResult list = Mod({"list", "Mod.GTA3_Mod"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  const std::string methodId(kMethodIds[method]);
  // The expected list rows are derived by encoding the same bytes with the same method. Stored is
  // the encoded size, Expanded is the raw size, Lock is 0 and Check is "ok"; for "non" the two
  // sizes are equal (see ListShowsAStoredModInFull).
  const std::vector<uint8_t> fileList = EncodeModList(rows);
  std::vector<std::vector<std::string>> expectedEntries = {
      {"filelist", methodId, std::to_string(EncodeWithMethod(method, fileList).size()),
       std::to_string(fileList.size()), "0", "ok"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    expectedEntries.push_back({rows[i].arcName, methodId,
                               std::to_string(EncodeWithMethod(method, images[i]).size()),
                               std::to_string(images[i].size()), "0", "ok"});
  }
  ASSERT_GE(lines.size(), 7u) << list.out;
  EXPECT_EQ(lines[1], "Method ID:  " + methodId);
  for (std::size_t i = 0; i < expectedEntries.size(); ++i) {
    EXPECT_EQ(Tokens(lines[6 + i]), expectedEntries[i]) << lines[6 + i];
  }

  // Entries come back byte for byte, by any letter case.
  RunResult extract = Mod({"extract", "Mod.GTA3_Mod", "FILELIST"});
  EXPECT_EQ(extract.exitCode, 0) << extract.err;
  EXPECT_TRUE(std::vector<uint8_t>(extract.out.begin(), extract.out.end()) == fileList);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // --force is needed from the second row on, because out.raw is left by the previous round.
    extract = Mod({"extract", "Mod.GTA3_Mod", rows[i].arcName, "-o", "out.raw", "--force"});
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_TRUE(ReadFileBytes(dir_ / "out.raw") == images[i]) << rows[i].arcName;
  }

  // The lines kestrel prints for this mod, without its banner. gta3.dir holds 4 textures and
  // menu.txd 2, and the rows are grouped by the archive they name.
  const std::vector<std::string> runLines = {
      "Let's start modding :)",
      "Indexing models\\gta3.dir",
      "Parsed 4 textures",
      "Check OK, Injecting generic.txd/wheel  - OK!",
      "Check OK, Injecting generic.txd/logo  - OK!",
      "Indexing txd\\menu.txd",
      "Parsed 2 textures",
      "Check OK, Injecting menu.txd/title  - OK!",
  };
  // check prints exactly kestrel's lines and adds a summary; 3 rows means 3 would be patched.
  std::vector<std::string> checkLines = runLines;
  checkLines.push_back("Summary: 3 would be patched, 0 skipped, 0 failed");
  const RunResult check = Mod({"check", "Mod.GTA3_Mod"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out, CrLfLines(checkLines));

  const RunResult run = Kestrel("Mod.GTA3_Mod");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(WithoutBanner(run.out), CrLfLines(runLines));
  // kestrel only overwrites each texture's image bytes at its fpos. The expected files are
  // therefore the originals with each repainted image copied there, and any other changed byte
  // fails the comparison.
  auto expected = OriginalGameFiles();
  const KnownTexture* textures[] = {&wheel, &logo, &title};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::copy(images[i].begin(), images[i].end(),
              expected[textures[i]->file].begin() + textures[i]->place.fpos);
  }
  EXPECT_TRUE(GameFiles() == expected);
}

INSTANTIATE_TEST_SUITE_P(Methods, PackRoundTrip, ::testing::ValuesIn(kPackedMethods),
                         MethodParamName);

// Worked numbers for a stored mod: the mod list entry is 172 bytes and title.raw 372, so the total
// is 172 + 372 = 544 bytes. Stored equals Expanded for each entry because "non" does not compress.
TEST_F(ModToolTest, ListShowsAStoredModInFull) {
  const KnownTexture& title = game_.Find("menu.txd", "title");
  WriteManifest("list.tsv", {{"txd\\menu.txd", "menu.txd", "title", "title.raw", 32}},
                {Repaint(title.place.image, 1)});
  ASSERT_EQ(Mod({"pack", "-o", "Mod.GTA3_Mod", "--method", "non", "list.tsv"}).exitCode, 0);
  const RunResult list = Mod({"list", "Mod.GTA3_Mod"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out,
            "Mod file:   Mod.GTA3_Mod\n"
            "Method ID:  NON\n"
            "Total size: 544 bytes expanded\n"
            "Entries:    2\n"
            "\n"
            "Entry      Method  Stored  Expanded  Lock  Check\n"
            "filelist   NON        172       172     0  ok\n"
            "title.raw  NON        372       372     0  ok\n"
            "\n"
            "Mod list:   1 row\n"
            "\n"
            "IMGName       TXDname   ImageName  ArcName    Bits\n"
            "txd\\menu.txd  menu.txd  title      title.raw    32\n");
}

TEST_F(ModToolTest, ListNamesEntriesThatDoNotReadBack) {
  ModArchive mod = BuildDemoMod(game_, kMethodRle);
  // Entry 1 gets a checksum that cannot match its data and entry 2 a nonzero lock. These are the
  // two entries that the error line counts, and the exit code becomes 1.
  mod.entries[1].checksum = 1;
  mod.entries[2].lock = 1;
  WriteMod("Bad.GTA3_Mod", mod);
  const RunResult list = Mod({"list", "Bad.GTA3_Mod"});
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(list.err, "kestrel-mod list: Bad.GTA3_Mod: 2 entries do not read back\n");
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_GE(lines.size(), 9u);
  // Row 6 is the mod list, which is still intact and reads "ok".
  EXPECT_EQ(Tokens(lines[6]).back(), "ok");
  // The tail lengths 12 and 19 are exactly the lengths of "bad checksum" and "locked, needs a
  // key", the reasons printed in the Check column.
  EXPECT_EQ(lines[7].substr(lines[7].size() - 12), "bad checksum");
  EXPECT_EQ(lines[8].substr(lines[8].size() - 19), "locked, needs a key");
}

// A standalone .txd is its own data file, while a .dir is listed with the .img beside it. Offsets
// are counted from the start of the dictionary: title starts at 28, after the dictionary's lead.
// Bytes exceed Image size by 116 for title (372 - 256) and by 1140 for the paletted cursor (1204 -
// 64).
TEST_F(ModToolTest, ListShowsTheTexturesOfAGameArchive) {
  RunResult list = Mod({"list", "txd/menu.txd"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out,
            "Archive:      txd/menu.txd\n"
            "Data file:    txd/menu.txd\n"
            "Entries:      1\n"
            "Dictionaries: 1\n"
            "Textures:     2\n"
            "\n"
            "Dictionary  Offset  Size  Textures\n"
            "menu.txd         0  1628         2\n"
            "\n"
            "Dictionary  No  Texture  Type           Bits  Dimensions  Offset  Bytes  Image size\n"
            "menu.txd     1  title    32bit            32  16x4            28    372         256\n"
            "menu.txd     2  cursor   8bit paletted     8  8x8            412   1204          64\n");

  list = Mod({"list", "models/gta3.dir"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 15u) << list.out;
  EXPECT_EQ(lines[1], "Data file:    models/gta3.img");
  EXPECT_EQ(lines[2], "Entries:      3");
  EXPECT_EQ(Tokens(lines[8]), (std::vector<std::string>{"hud.txd", "8192", "2048", "2"}));
  const KnownTexture& radar = game_.Find("hud.txd", "radar");
  // radar's offset and stored size come from the generated game, not from constants, and 512 is
  // its 16x8 image at 32 bits (4 bytes each).
  EXPECT_EQ(Tokens(lines[13]),
            (std::vector<std::string>{"hud.txd", "1", "radar", "32bit", "32", "16x8",
                                      std::to_string(radar.place.fpos),
                                      std::to_string(radar.place.expectedSize), "512"}));
}

// Two entries whose names differ only in case both match "twice.raw". Extract returns their data
// joined in archive order, 1 2 3 then 4 5.
TEST_F(ModToolTest, ExtractJoinsEveryEntryOfTheNameAsTheReaderDoes) {
  ModArchive mod;
  ModEntry first;
  first.name = "Twice.raw";
  first.data = {1, 2, 3};
  first.method = kMethodRle;
  ModEntry second = first;
  second.name = "TWICE.RAW";
  second.data = {4, 5};
  mod.entries = {first, second};
  WriteMod("Two.GTA3_Mod", mod);
  const RunResult extract = Mod({"extract", "Two.GTA3_Mod", "twice.raw"});
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.out, std::string("\x01\x02\x03\x04\x05"));
}

// ---------------------------------------------------------------------------
// Packing in-process: method choice, entry names, replacements

TEST(PackMod, EachEntryTakesTheSmallestOfTheMethodsGiven) {
  // flat is 4000 equal bytes, which compress well, while noise is 4000 random bytes, which barely
  // compress. The two entries may therefore be won by different methods.
  Replacement flat;
  flat.row = {"a.dir", "a.txd", "flat", "flat.raw", 16};
  Texture texture;
  texture.name = "flat";
  texture.image.assign(4000, 7);
  flat.image = TextureImage(texture);
  Replacement noise = flat;
  noise.row = {"a.dir", "a.txd", "noise", "noise.raw", 16};
  texture.name = "noise";
  texture.image = testing::RandomBytes(4000, 5);
  noise.image = TextureImage(texture);

  struct Case {
    const char* name;
    std::vector<uint8_t> methods;
  };
  const Case cases[] = {
      {"AllFourByDefault", {}},
      {"OneMethod", {kMethodLzh}},
      {"TwoMethods", {kMethodRle, kMethodLh5}},
      {"StoredOnly", {kMethodStored}},
  };
  for (const Case& c : cases) {
    // An empty method list means all four packed methods are candidates, which is the
    // "AllFourByDefault" case.
    const std::vector<uint8_t> candidates =
        c.methods.empty() ? std::vector<uint8_t>(std::begin(kPackedMethods), std::end(kPackedMethods))
                          : c.methods;
    const modtool::PackedMod packed = modtool::PackMod({flat, noise}, c.methods);
    ASSERT_EQ(packed.entries.size(), 3u) << c.name;
    // Entry 0 is the mod list, which this test does not check; entries 1 and 2 are flat and noise,
    // in the order they were passed.
    const std::vector<uint8_t>* data[] = {nullptr, &flat.image, &noise.image};
    std::map<uint8_t, int> uses;
    for (std::size_t i = 1; i < 3; ++i) {
      // The expected winner starts at the first candidate and is replaced only by a strictly
      // smaller encoding, so on a tie the method listed earlier wins.
      uint8_t best = candidates.front();
      for (const uint8_t m : candidates) {
        if (EncodeWithMethod(m, *data[i]).size() < EncodeWithMethod(best, *data[i]).size()) best = m;
      }
      EXPECT_EQ(packed.entries[i].method, best) << c.name << " entry " << i;
      EXPECT_EQ(packed.entries[i].storedSize, EncodeWithMethod(best, *data[i]).size()) << c.name;
    }
    for (const modtool::PackedEntry& e : packed.entries) ++uses[e.method];
    // std::map orders methods by value and max_element returns the first largest element. A tie in
    // use counts therefore goes to the lowest method byte.
    const auto mostUsed = std::max_element(uses.begin(), uses.end(), [](auto& a, auto& b) {
      return a.second < b.second;
    });
    // Header bytes 5 to 7 hold the mod's method id, which must be that of the method used by the
    // most entries, the mod list included.
    EXPECT_EQ(std::string(packed.bytes.begin() + 5, packed.bytes.begin() + 8),
              kMethodIds[mostUsed->first])
        << c.name;
  }
}

TEST(PackMod, EntryNamesAreMadeUniqueIgnoringCase) {
  struct Case {
    const char* name;
    std::vector<std::string> wished;
    std::vector<std::string> given;
  };
  // A 40-character stem plus ".raw" exceeds the 40-character mod list field. The first copy is cut
  // to 36 + 4 = 40 characters, and the second to 34 + "-2.raw" = 40, so the suffix still fits.
  const std::string long40(40, 'x');
  const Case cases[] = {
      {"DistinctNamesStay", {"a.raw", "b.raw"}, {"a.raw", "b.raw"}},
      {"CaseVariantsAreCounted", {"a.raw", "A.RAW", "a.Raw"}, {"a.raw", "A-2.RAW", "a-3.Raw"}},
      {"TheModListNameIsTaken", {"FileList"}, {"FileList-2"}},
      {"NoExtension", {"wheel", "wheel"}, {"wheel", "wheel-2"}},
      {"EmptyName", {"", ".raw"}, {"entry", ".raw"}},
      {"CutToTheModListField", {long40 + ".raw", long40 + ".raw"},
       {std::string(36, 'x') + ".raw", std::string(34, 'x') + "-2.raw"}},
      {"ALongTailIsNoExtension", {"name.averylongtail"}, {"name.averylongtail"}},
  };
  // Uniqueness ignores case, and a number is inserted before the extension from 2 upward.
  // "FileList" is renamed because the mod list entry already uses that name, an empty name becomes
  // "entry", and ".raw" alone is kept as given.
  for (const Case& c : cases) EXPECT_EQ(modtool::UniqueEntryNames(c.wished), c.given) << c.name;
}

TEST_F(ModToolTest, ManifestLinesAndTheirMistakes) {
  const KnownTexture& wheel = game_.Find("generic.txd", "wheel");
  WriteFileBytes(dir_ / "img/wheel.raw", wheel.place.image);
  // One byte short of a full wheel image, so its 627 bytes fall one under the 116 + 512 that its
  // head announces.
  std::vector<uint8_t> cut = wheel.place.image;
  cut.pop_back();
  WriteFileBytes(dir_ / "img/cut.raw", cut);
  WriteFileBytes(dir_ / "img/short.raw", std::vector<uint8_t>(100, 1));
  // Textures whose size field reads right under the other header length.
  Texture plain;
  plain.rasterCode = kRaster16Bit;
  plain.name = "wheel";
  plain.image.assign(2048, 0x22);
  // The 1024 written here makes the size check pass when the image is read under Bits 8. The line
  // therefore fails only on the raster mismatch, not on size.
  WriteInt32LE(plain.image.data() + 1020, 1024);
  WriteFileBytes(dir_ / "img/plain.raw", TextureImage(plain));
  Texture paletted;
  paletted.rasterCode = kRaster8BitPaletted;
  paletted.name = "wheel";
  paletted.palette.assign(1024, 0x33);
  // The paletted texture's own size field is set so that reading it under Bits 16 passes the size
  // check. Again only the raster mismatch remains to report.
  WriteInt32LE(paletted.palette.data(), 1536);
  paletted.image.assign(512, 0x44);
  WriteFileBytes(dir_ / "img/paletted.raw", TextureImage(paletted));

  struct Case {
    const char* name;
    std::string line;
    std::string error;  // after "<manifest>:3: "; empty: the line is good
  };
  // The first three columns of a valid wheel row; each case appends or changes the rest.
  const std::string wheelRow = "models\\gta3.dir\tgeneric.txd\twheel\t";
  const Case cases[] = {
      {"Good", wheelRow + "img/wheel.raw\t16", ""},
      {"WindowsPathAndLineEnd", wheelRow + "IMG\\Wheel.raw\t16\r", ""},
      {"FourColumns", wheelRow + "img/wheel.raw",
       "expected 5 tab-separated columns (IMGName, TXDname, ImageName, texture image, Bits), "
       "found 4"},
      {"BitsNotANumber", wheelRow + "img/wheel.raw\t16bit", "Bits \"16bit\" is not a whole number"},
      {"MissingImage", wheelRow + "img/none.raw\t16",
       "Cannot open file \"" + (dir_ / "img/none.raw").string() + "\". No such file or directory"},
      {"ShorterThanItsHead", wheelRow + "img/short.raw\t16",
       "the texture image has 100 bytes, less than the 116-byte head that Bits 16 needs"},
      {"CutShort", wheelRow + "img/cut.raw\t16",
       "the texture image has 627 bytes, but its head (read for Bits 16) says 116 + 512"},
      {"AnotherTexture", "models\\gta3.dir\tgeneric.txd\tlogo\timg/wheel.raw\t16",
       "the texture image holds texture \"wheel\", not \"logo\""},
      {"Bits8ForAPlainRaster", wheelRow + "img/plain.raw\t8",
       "Bits 8 does not fit its 16bit raster (paletted textures take Bits 8)"},
      {"PalettedRasterWithoutBits8", wheelRow + "img/paletted.raw\t16",
       "Bits 16 does not fit its 8bit paletted raster (paletted textures take Bits 8)"},
      {"NameTooLong",
       "models\\" + std::string(40, 'g') + ".dir\tgeneric.txd\twheel\timg/wheel.raw\t16",
       "IMGName \"models\\" + std::string(40, 'g') +
           ".dir\" does not fit a mod list (40 characters at most)"},
      {"EmptyName", "models\\gta3.dir\t\twheel\timg/wheel.raw\t16", "TXDname is empty"},
  };
  const fs::path manifest = dir_ / "list.tsv";
  for (const Case& c : cases) {
    const std::string text = "# comment\n\n" + c.line + "\n";
    WriteFileBytes(manifest, std::vector<uint8_t>(text.begin(), text.end()));
    std::string error;
    try {
      // ReadManifest and CheckReplacement both report through EToolFailure, so errors from either
      // step land in the same catch.
      const std::vector<Replacement> replacements = modtool::ReadManifest(manifest);
      ASSERT_EQ(replacements.size(), 1u) << c.name;
      const Replacement& r = replacements[0];
      modtool::CheckReplacement(r);
      EXPECT_EQ(r.row.imgName, "models\\gta3.dir") << c.name;
      // The archive name is taken from the image file's base name, so "IMG\Wheel.raw" gives
      // "Wheel.raw". It is compared in lower case because its case follows the path as written.
      EXPECT_EQ(AsciiLower(r.row.arcName), "wheel.raw") << c.name;
      EXPECT_EQ(r.row.bits, 16) << c.name;
      EXPECT_TRUE(r.image == wheel.place.image) << c.name;
    } catch (const modtool::EToolFailure& failure) {
      error = failure.what();
    }
    EXPECT_EQ(error, c.error.empty() ? "" : manifest.string() + ":3: " + c.error) << c.name;
  }
}

TEST_F(ModToolTest, APackThatFailsLeavesNothingBehind) {
  const std::string text = "models\\gta3.dir\tgeneric.txd\twheel\tnone.raw\t16\n";
  WriteFileBytes(dir_ / "list.tsv", std::vector<uint8_t>(text.begin(), text.end()));
  const auto before = FolderContents();
  const RunResult pack = Mod({"pack", "-o", "Mod.GTA3_Mod", "list.tsv"});
  EXPECT_EQ(pack.exitCode, 1);
  EXPECT_EQ(pack.out, "");
  EXPECT_EQ(pack.err, "kestrel-mod pack: list.tsv:1: Cannot open file \"none.raw\". No such file "
                      "or directory\n");
  // Nothing is created when pack fails, not even a partial mod.
  EXPECT_EQ(FolderContents(), before);
}

TEST_F(ModToolTest, OutputFilesAreReplacedOnlyWithForce) {
  const KnownTexture& title = game_.Find("menu.txd", "title");
  WriteManifest("list.tsv", {{"txd\\menu.txd", "menu.txd", "title", "title.raw", 32}},
                {Repaint(title.place.image, 1)});
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteFileBytes(dir_ / "Mod.GTA3_Mod", old);
  const auto before = FolderContents();

  const RunResult refused = Mod({"pack", "-o", "Mod.GTA3_Mod", "list.tsv"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "kestrel-mod pack: Mod.GTA3_Mod already exists (use --force to replace it)\n");
  EXPECT_TRUE(ReadFileBytes(dir_ / "Mod.GTA3_Mod") == old);
  // The entry "x" does not exist, yet the error is about the existing output file. The overwrite
  // check therefore comes before the entry is looked up.
  const RunResult extract = Mod({"extract", "Mod.GTA3_Mod", "x", "-o", "list.tsv"});
  EXPECT_EQ(extract.exitCode, 1);
  EXPECT_EQ(extract.err,
            "kestrel-mod extract: list.tsv already exists (use --force to replace it)\n");

  const RunResult forced = Mod({"pack", "-o", "Mod.GTA3_Mod", "list.tsv", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // Mod.GTA3_Mod was already there before, so an unchanged listing means the replacement left no
  // temporary file beside it.
  EXPECT_EQ(FolderContents(), before) << "no temporary file stays";
  EXPECT_EQ(Mod({"check", "Mod.GTA3_Mod"}).exitCode, 0);
}

// ---------------------------------------------------------------------------
// --from-txd

TEST_F(ModToolTest, FromTxdReplacesEveryTextureOfAnEditedDictionary) {
  struct Case {
    const char* name;
    std::string archive;
    std::string dictionary;
    std::string file;
  };
  const Case cases[] = {
      {"StandaloneDictionary", "txd\\menu.txd", "menu.txd", "txd/menu.txd"},
      {"DictionaryInsideAnImg", "models\\gta3.dir", "generic.txd", "models/gta3.img"},
  };
  for (const Case& c : cases) {
    // The edited dictionary: the game's own bytes with every texture
    // repainted in place.
    std::vector<uint8_t> edited;
    std::vector<uint8_t> expectedFile = ReadFileBytes(dir_ / c.file);
    // begin becomes the dictionary's first byte in the game file and end the last texture's end.
    // The bytes between them are the dictionary as the game stores it.
    int32_t begin = std::numeric_limits<int32_t>::max();
    int32_t end = 0;
    for (const KnownTexture& t : game_.textures) {
      if (t.dictionary != c.dictionary) continue;
      // The first texture follows the dictionary's 28-byte lead.
      begin = std::min(begin, t.place.fpos - 28);
      end = std::max(end, t.place.end);
    }
    edited.assign(expectedFile.begin() + begin, expectedFile.begin() + end);
    for (const KnownTexture& t : game_.textures) {
      if (t.dictionary != c.dictionary) continue;
      const std::vector<uint8_t> repainted = Repaint(t.place.image, 9);
      // The same repainted image goes into the edited dictionary, at its offset relative to begin,
      // and into the expected game file, at its absolute fpos.
      std::copy(repainted.begin(), repainted.end(), edited.begin() + (t.place.fpos - begin));
      std::copy(repainted.begin(), repainted.end(), expectedFile.begin() + t.place.fpos);
    }
    WriteFileBytes(dir_ / "edited.txd", edited);

    const RunResult pack = Mod({"pack", "-o", "Edit.GTA3_Mod", "--force", "--from-txd",
                                "edited.txd", "--archive", c.archive, "--dictionary",
                                c.dictionary});
    ASSERT_EQ(pack.exitCode, 0) << c.name << pack.err;
    const RunResult run = Kestrel("Edit.GTA3_Mod");
    // A "Skipping" line would mean some texture was not installed; the byte comparison after it
    // then checks that every texture was.
    EXPECT_EQ(run.out.find("Skipping"), std::string::npos) << c.name << run.out;
    EXPECT_TRUE(ReadFileBytes(dir_ / c.file) == expectedFile) << c.name;
  }
}

TEST_F(ModToolTest, FromTxdRefusesATextureKestrelCannotInstall) {
  Dictionary dictionary;
  Texture odd;
  // A raster code that pack does not accept. headerOnly leaves the texture with no image data to
  // carry.
  odd.rasterCode = 0x12345;
  odd.name = "odd";
  odd.headerOnly = true;
  dictionary.textures = {odd};
  WriteFileBytes(dir_ / "odd.txd", EncodeDictionary(dictionary));
  const RunResult pack = Mod({"pack", "-o", "Odd.GTA3_Mod", "--from-txd", "odd.txd", "--archive",
                              "odd.txd", "--dictionary", "odd.txd"});
  EXPECT_EQ(pack.exitCode, 1);
  // Textures are counted from 1 in the message, and the failed pack leaves no output file.
  EXPECT_EQ(pack.err, "kestrel-mod pack: odd.txd: texture 1 (odd) has a raster code kestrel "
                      "cannot install\n");
  EXPECT_FALSE(fs::exists(dir_ / "Odd.GTA3_Mod"));
}

// ---------------------------------------------------------------------------
// check against a real run, and backup

// One mod with a row for every way a row can end.
ModArchive OutcomeMod(const DemoGame& game, uint8_t method) {
  const std::vector<ModListRow> rows = {
      {"", "None.TXD", "Nothing", "x", 16},
      {"models\\gta3.dir", "generic.txd", "WHEEL", "wheel.raw", 16},
      {"models\\gta3.dir", "generic.txd", "Missing", "x", 16},
      {"models\\gta3.dir", "GENERIC.TXD", "logo", "absent.raw", 8},
      {"models\\gta3.dir", "hud.txd", "radar", "broken.raw", 32},
      {"models\\absent.dir", "a.txd", "One", "x", 8},
      {"models\\absent.dir", "a.txd", "Two", "x", 8},
      {"txd\\outcome.txd", "outcome.txd", "loading_screen_background", "x", 32},
      {"txd\\outcome.txd", "outcome.txd", "tiny", "x", 8},
      {"txd\\outcome.txd", "outcome.txd", "big", "big.raw", 8},
      {"txd\\menu.txd", "menu.txd", "title", "title.raw", 32},
  };
  ModArchive mod;
  mod.entries.push_back(FileListEntry(rows, method));
  mod.entries.push_back(ReplacementEntry("wheel.raw", game.Find("generic.txd", "wheel"), method, 7));
  ModEntry broken = ReplacementEntry("broken.raw", game.Find("hud.txd", "radar"), method, 8);
  // A checksum that cannot match the data, so reading broken.raw fails the checksum test.
  broken.checksum = 12345;
  mod.entries.push_back(broken);
  ModEntry big;
  big.name = "big.raw";
  big.data.assign(3140, 0x44);
  big.method = method;
  mod.entries.push_back(big);
  mod.entries.push_back(ReplacementEntry("title.raw", game.Find("menu.txd", "title"), method, 10));
  return mod;
}

// 2 + 8 + 1 = 11, one for each row of OutcomeMod.
const std::string kOutcomeSummary = "Summary: 2 would be patched, 8 skipped, 1 failed";

TEST_F(ModToolTest, CheckPrintsWhatKestrelPrintsAndWritesNothing) {
  WriteMod("Test.GTA3_Mod", OutcomeMod(game_, kMethodLzh));
  const RunResult check = Mod({"check", "Test.GTA3_Mod"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.err, "");
  // check must not write: the game files are byte for byte as generated.
  EXPECT_TRUE(GameFiles() == OriginalGameFiles());

  const RunResult run = Kestrel("Test.GTA3_Mod");
  ASSERT_EQ(run.exitCode, 0);
  // check's output is kestrel's, minus the banner, plus the summary line. That holds only because
  // check ran first, on the untouched files.
  EXPECT_EQ(check.out, WithoutBanner(run.out) + CrLfLines({kOutcomeSummary}));

  // After the run the two patched rows are reported as installed.
  const RunResult again = Mod({"check", "Test.GTA3_Mod"});
  // After the run, wheel and title hold the mod's bytes. The second check marks their lines
  // "(already installed)" and counts them in the summary, and every other line stays the same.
  std::string expected = check.out;
  for (const std::string line : {"Check OK, Injecting generic.txd/wheel  - OK!",
                                 "Check OK, Injecting menu.txd/title  - OK!"}) {
    const std::size_t at = expected.find(line + "\r\n");
    ASSERT_NE(at, std::string::npos) << line;
    expected.insert(at + line.size(), " (already installed)");
  }
  expected.replace(expected.find(kOutcomeSummary), kOutcomeSummary.size(),
                   "Summary: 2 would be patched (2 already installed), 8 skipped, 1 failed");
  EXPECT_EQ(again.out, expected);
}

TEST_F(ModToolTest, DryAndRealRunsAgreeRowForRow) {
  WriteMod("Test.GTA3_Mod", OutcomeMod(game_, kMethodRle));
  const WorkingDirectory inGame(dir_.Path());
  // Runs PatchRun in-process on the scratch folder (through inGame) and collects each row's image
  // name and outcome together with everything written to the console.
  auto walk = [](bool write) {
    std::ostringstream out;
    Console console(out);
    PatchRun run(console, {.write = write});
    std::vector<std::pair<std::string, InjectOutcome>> outcomes;
    EXPECT_TRUE(run.LoadModList("Test.GTA3_Mod"));
    run.Walk([&](const ModListTableRow& row, InjectOutcome outcome) {
      outcomes.emplace_back(row.ImageName, outcome);
    });
    return std::pair(outcomes, out.str());
  };
  // The dry walk goes first so that both walks start from the original game files.
  const auto [dryOutcomes, dryOut] = walk(false);
  const auto [realOutcomes, realOut] = walk(true);

  EXPECT_EQ(dryOut, realOut);
  ASSERT_EQ(dryOutcomes.size(), realOutcomes.size());
  for (std::size_t i = 0; i < dryOutcomes.size(); ++i) {
    const auto& [name, dry] = dryOutcomes[i];
    const InjectOutcome real = realOutcomes[i].second;
    EXPECT_EQ(realOutcomes[i].first, name);
    // Row for row, the outcomes differ only where the real run injected and the dry run reports
    // WouldInject, and VerdictOf gives the two the same verdict.
    EXPECT_EQ(dry, real == InjectOutcome::Injected ? InjectOutcome::WouldInject : real) << name;
    EXPECT_EQ(modtool::VerdictOf(dry), modtool::VerdictOf(real)) << name;
  }
}

TEST_F(ModToolTest, CheckReportsWhereKestrelWouldStop) {
  WriteMod("Demo.GTA3_Mod", BuildDemoMod(game_, kMethodStored));
  // Removing every write bit on the image file makes kestrel fail to open it for writing. Exit
  // code 1 with matching output is expected from both programs.
  fs::permissions(dir_ / "models/gta3.img", fs::perms::owner_write | fs::perms::group_write |
                                                fs::perms::others_write,
                  fs::perm_options::remove);
  const RunResult check = Mod({"check", "Demo.GTA3_Mod"});
  const RunResult run = Kestrel("Demo.GTA3_Mod");
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(run.exitCode, 1);
  // check prints the same lines kestrel printed before it stopped, and names the reason on
  // standard error.
  EXPECT_EQ(check.out, WithoutBanner(run.out));
  EXPECT_EQ(check.err, "kestrel-mod check: kestrel would stop here: Cannot open file "
                       "\"models\\gta3.img\". Permission denied\n");
}

class BackupThenUndo : public ModToolTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(BackupThenUndo, RestoresEveryByte) {
  WriteMod("Test.GTA3_Mod", OutcomeMod(game_, kMethodLh5));
  // The backup reads the game's current bytes for each row the mod would patch and packs them,
  // with the method under test, into an undo mod.
  const RunResult backup =
      Mod({"backup", "Test.GTA3_Mod", "-o", "Undo.GTA3_Mod", "--method", LowerMethod(GetParam())});
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  // The counts match the outcome summary: the 2 patchable rows are backed up and the skipped and
  // failed rows are counted.
  EXPECT_EQ(backup.out, "Wrote Undo.GTA3_Mod: 2 textures backed up; 8 rows skipped, 1 failed\n");
  EXPECT_EQ(backup.err, "");
  EXPECT_TRUE(GameFiles() == OriginalGameFiles());

  EXPECT_EQ(Kestrel("Test.GTA3_Mod").exitCode, 0);
  EXPECT_FALSE(GameFiles() == OriginalGameFiles());
  // The undo mod holds only the two backed-up rows, so kestrel indexes just the two archives they
  // name.
  const RunResult undo = Kestrel("Undo.GTA3_Mod");
  EXPECT_EQ(WithoutBanner(undo.out), CrLfLines({
                                         "Let's start modding :)",
                                         "Indexing models\\gta3.dir",
                                         "Parsed 4 textures",
                                         "Check OK, Injecting generic.txd/wheel  - OK!",
                                         "Indexing txd\\menu.txd",
                                         "Parsed 2 textures",
                                         "Check OK, Injecting menu.txd/title  - OK!",
                                     }));
  EXPECT_TRUE(GameFiles() == OriginalGameFiles());

  // Taken again now, the backup holds the mod's own bytes, and says so.
  const RunResult late = Mod({"backup", "Test.GTA3_Mod", "-o", "Late.GTA3_Mod"});
  EXPECT_EQ(late.exitCode, 0);
  EXPECT_EQ(late.err, "");
  EXPECT_EQ(Kestrel("Test.GTA3_Mod").exitCode, 0);
  // After the mod is applied again, the backup finds the mod's own bytes in both textures and says
  // so on standard error. --force is needed because Late.GTA3_Mod exists.
  const RunResult again = Mod({"backup", "Test.GTA3_Mod", "-o", "Late.GTA3_Mod", "--force"});
  EXPECT_EQ(again.err, "kestrel-mod backup: note: 2 of the textures already hold the mod's "
                       "bytes; their backup is the mod's own\n");
}

INSTANTIATE_TEST_SUITE_P(Methods, BackupThenUndo, ::testing::ValuesIn(kPackedMethods),
                         MethodParamName);

// ---------------------------------------------------------------------------
// The command line

TEST_F(ModToolTest, HelpAndVersionGoToStandardOutput) {
  const RunResult version = Mod({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("kestrel-mod ", 0), 0u);
  EXPECT_EQ(version.err, "");

  const RunResult help = Mod({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Each subcommand must appear in the overview as a line indented by two spaces. "help <sub>"
  // must print exactly what "<sub> --help" prints.
  for (const char* sub : {"check", "list", "extract", "pack", "backup", "help"}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + sub + " "), std::string::npos) << sub;
    const RunResult viaHelp = Mod({"help", sub});
    const RunResult viaOption = Mod({sub, "--help"});
    EXPECT_EQ(viaHelp.exitCode, 0) << sub;
    EXPECT_EQ(viaHelp.out, viaOption.out) << sub;
    EXPECT_NE(viaHelp.out.find("Usage: "), std::string::npos) << sub;
  }
  EXPECT_EQ(Mod({"help"}).out, help.out);
}

// Command-line mistakes exit with 2 and point to the help, while missing or unreadable files exit
// with 1. Either way stdout stays empty, stderr gets one line, and the folder and game files are
// unchanged.
TEST_F(ModToolTest, BadCommandLinesAndMissingFilesGetOneLine) {
  WriteMod("Demo.GTA3_Mod", BuildDemoMod(game_, kMethodRle));
  // 40 'Z' bytes are neither a mod nor a game archive.
  WriteFileBytes(dir_ / "Damaged.GTA3_Mod", std::vector<uint8_t>(40, 'Z'));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {"NoSubcommand", {}, 2, "kestrel-mod: A subcommand is required (see kestrel-mod --help)"},
      {"UnknownSubcommand", {"frob", "x"}, 2,
       "kestrel-mod: unknown subcommand \"frob\" (see kestrel-mod --help)"},
      {"UnknownOption", {"check", "--frob", "Demo.GTA3_Mod"}, 2,
       "kestrel-mod check: The following argument was not expected: --frob (see kestrel-mod help "
       "check)"},
      {"MissingArgument", {"extract", "Demo.GTA3_Mod"}, 2,
       "kestrel-mod extract: ENTRY is required (see kestrel-mod help extract)"},
      {"UnknownMethod", {"pack", "-o", "X.GTA3_Mod", "--method", "zip", "list.tsv"}, 2,
       "kestrel-mod pack: unknown method \"zip\" (use non, rle, lzh or lh5) (see kestrel-mod help "
       "pack)"},
      {"NothingToPack", {"pack", "-o", "X.GTA3_Mod"}, 2,
       "kestrel-mod pack: nothing to pack: give a manifest or --from-txd (see kestrel-mod help "
       "pack)"},
      {"FromTxdAlone", {"pack", "-o", "X.GTA3_Mod", "--from-txd", "a.txd"}, 2,
       "kestrel-mod pack: --from-txd requires --archive (see kestrel-mod help pack)"},
      {"HelpOnNothing", {"help", "frob"}, 2,
       "kestrel-mod help: unknown subcommand \"frob\" (see kestrel-mod --help)"},
      {"ImgInsteadOfDir", {"list", "models/gta3.img"}, 2,
       "kestrel-mod list: name the directory file (.dir) of models/gta3.img, not the .img (see "
       "kestrel-mod help list)"},
      {"MissingMod", {"check", "None.GTA3_Mod"}, 1,
       "kestrel-mod check: Cannot open file \"None.GTA3_Mod\". No such file or directory"},
      {"MissingListFile", {"list", "None.GTA3_Mod"}, 1,
       "kestrel-mod list: Cannot open file \"None.GTA3_Mod\". No such file or directory"},
      {"NeitherModNorArchive", {"list", "Damaged.GTA3_Mod"}, 1,
       "kestrel-mod list: Damaged.GTA3_Mod is neither a mod file nor a game archive (.dir or "
       ".txd)"},
      {"MissingEntry", {"extract", "Demo.GTA3_Mod", "none.raw"}, 1,
       "kestrel-mod extract: Demo.GTA3_Mod has no entry named none.raw"},
      {"DamagedMod", {"extract", "Damaged.GTA3_Mod", "filelist"}, 1,
       "kestrel-mod extract: Damaged.GTA3_Mod: Can't recognize compressed file header"},
      {"MissingManifest", {"pack", "-o", "X.GTA3_Mod", "none.tsv"}, 1,
       "kestrel-mod pack: Cannot open file \"none.tsv\". No such file or directory"},
      {"MissingModToBackUp", {"backup", "None.GTA3_Mod", "-o", "U.GTA3_Mod"}, 1,
       "kestrel-mod backup: Cannot open file \"None.GTA3_Mod\". No such file or directory"},
  };
  const auto before = FolderContents();
  for (const Case& c : cases) {
    const RunResult result = Mod(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err + "\n") << c.name;
  }
  EXPECT_EQ(FolderContents(), before);
  EXPECT_TRUE(GameFiles() == OriginalGameFiles());
}

// Cut short at many lengths or with a byte changed, a mod is reported as
// damaged or read exactly; nothing crashes and no game file changes. Bytes
// are changed in a run-length mod: its decoder ignores the expanded size, so
// a changed size field cannot make it run on past its data (an LH5 or LZH
// entry whose expanded size is raised is expanded to that size, zeros after
// its data, as kestrel reads it).
TEST_F(ModToolTest, DamagedModsGiveAnErrorOrExactBytes) {
  struct Variant {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> wheel;  // the entry when read exactly
  };
  std::vector<Variant> variants;
  const ModArchive lh5 = BuildDemoMod(game_, kMethodLh5);
  const std::vector<uint8_t> cutMod = WriteModArchive(lh5);
  // Cuts are taken at every seventh length from 0, so the empty file is among them, and the full
  // length itself is not.
  for (std::size_t cut = 0; cut < cutMod.size(); cut += 7) {
    variants.push_back({{cutMod.begin(), cutMod.begin() + static_cast<std::ptrdiff_t>(cut)},
                        lh5.entries[1].data});
  }
  const ModArchive rle = BuildDemoMod(game_, kMethodRle);
  const std::vector<uint8_t> flipMod = WriteModArchive(rle);
  for (std::size_t at = 0; at < flipMod.size(); at += 5) {
    variants.push_back({flipMod, rle.entries[1].data});
    // XOR with the nonzero 0x5A always changes the byte, at every fifth offset from the start.
    variants.back().bytes[at] ^= 0x5A;
  }
  const WorkingDirectory inGame(dir_.Path());
  // Calls the tool's entry point in-process with a built argument list. When it fails, the first
  // newline on stderr must be its last character, meaning one line of error.
  auto run = [](std::vector<const char*> args, std::string& out) {
    args.insert(args.begin(), "kestrel-mod");
    std::ostringstream outStream;
    std::ostringstream errStream;
    const int code = modtool::RunModTool(static_cast<int>(args.size()), args.data(), outStream,
                                         errStream);
    out = outStream.str();
    if (code != 0) {
      EXPECT_EQ(errStream.str().find('\n'), errStream.str().size() - 1) << "one line";
    }
    return code;
  };
  for (std::size_t i = 0; i < variants.size(); ++i) {
    // The relative name resolves in the scratch folder because inGame changed the working
    // directory.
    WriteFileBytes("Damaged.GTA3_Mod", variants[i].bytes);
    std::string out;
    for (const char* sub : {"list", "check"}) {
      const int code = run({sub, "Damaged.GTA3_Mod"}, out);
      // list and check may succeed or fail with 1 on a damaged mod, but never with the
      // command-line code 2.
      EXPECT_TRUE(code == 0 || code == 1) << sub << " variant " << i;
    }
    // When extract succeeds on a damaged mod, it must return exactly the original wheel entry,
    // never altered bytes.
    if (run({"extract", "Damaged.GTA3_Mod", "wheel.raw"}, out) == 0) {
      EXPECT_TRUE(std::vector<uint8_t>(out.begin(), out.end()) == variants[i].wheel)
          << "variant " << i;
    }
  }
  fs::remove("Damaged.GTA3_Mod");
  EXPECT_TRUE(GameFiles() == OriginalGameFiles());
}

TEST_F(ModToolTest, CheckOfADamagedModPrintsKestrelsLineAndTheReason) {
  ModArchive mod = BuildDemoMod(game_, kMethodRle);
  // Damaging the mod list's checksum makes the whole mod unreadable. check then prints kestrel's
  // own failure line on stdout and the underlying reason on stderr.
  mod.entries[0].checksum = 99;
  WriteMod("Bad.GTA3_Mod", mod);
  const RunResult check = Mod({"check", "Bad.GTA3_Mod"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out, CrLfLines({"Error opening mod-file"}));
  EXPECT_EQ(check.err, "kestrel-mod check: Bad.GTA3_Mod: the mod list cannot be read: Bad "
                       "checksum during expansion -- data may be invalid\n");
}

}  // namespace
}  // namespace kestrel
