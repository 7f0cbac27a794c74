// Whole runs of the built kestrel binary on scratch copies of generated game
// folders: its whole standard output and every byte of the game files.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "driver/messages.h"
#include "modarchive/container.h"
#include "tests/support/outcome_dictionary.h"
#include "tests/support/test_support.h"
#include "tools/demo_game.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::HeldFile;
using testing::ReadFileBytes;
using testing::RunKestrel;
using testing::ScratchDir;
using testing::WriteFileBytes;
using namespace tools;

// Name passed as the first argument; WriteMod stores the archive under it in the scratch folder.
const std::string kModName = "Test.GTA3_Mod";

// Bytes that overwrite a game file starting at offset fpos.
struct Patch {
  std::string file;
  int32_t fpos;
  std::vector<uint8_t> bytes;
};

// Each test gets a new scratch folder holding the demo game; game_ stays in memory as the
// reference ExpectGameFiles compares against. dir_ is declared first, so it exists before game_ is
// built and before SetUp writes into it.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { game_.WriteTo(dir_.Path()); }

  void WriteMod(const ModArchive& mod) { WriteFileBytes(dir_ / kModName, WriteModArchive(mod)); }

  // The binary runs with the scratch folder as its working folder, so the relative paths in mod
  // rows resolve inside it.
  testing::RunResult Run() { return RunKestrel({kModName}, dir_.Path()); }

  // Every game file must equal its original with exactly these patches.
  void ExpectGameFiles(const std::vector<Patch>& patches) {
    // Only files listed in game_.files are checked, so tests that add a game file push it there
    // too; a file with no patch must come back byte for byte.
    for (const GameFileBytes& file : game_.files) {
      std::vector<uint8_t> expected = file.bytes;
      for (const Patch& p : patches) {
        if (p.file != file.path) continue;
        std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + p.fpos);
      }
      const auto actual = ReadFileBytes(dir_ / file.path);
      // The size check comes first so a length change is reported plainly before the bulk
      // comparison.
      EXPECT_EQ(actual.size(), expected.size()) << file.path;
      EXPECT_TRUE(actual == expected) << file.path << " differs";
    }
  }

  // Expects the texture's place to hold exactly the entry's data bytes; an unknown entry name
  // throws, which fails the test.
  Patch PatchOf(const ModArchive& mod, const std::string& entry, const KnownTexture& t) {
    for (const ModEntry& e : mod.entries) {
      if (e.name == entry) return {t.file, t.place.fpos, e.data};
    }
    throw std::invalid_argument(entry);
  }

  ScratchDir dir_;
  DemoGame game_ = BuildDemoGame();
};

// Every run's output starts with the banner line.
std::vector<std::string> Lines(std::initializer_list<std::string> rest) {
  std::vector<std::string> lines = {BannerLine()};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

TEST_F(EndToEnd, NoArgumentPrintsUsageWithTheProgramsOwnLoweredName) {
  auto result = RunKestrel({}, dir_.Path());
  EXPECT_EQ(result.exitCode, 0);
  const std::string ownName = testing::TestingWindowsBuild() ? "kestrel.exe" : "kestrel";
  EXPECT_EQ(result.out, CrLfLines(Lines({"Usage: " + ownName + " <Name.GTA3_Mod>"})));

  const fs::path renamed = dir_ / "KeStReL.Bin";
  fs::copy_file(testing::KestrelUnderTest(), renamed);
  result = testing::RunProgram(renamed.string(), {}, dir_.Path());
  EXPECT_EQ(result.out, CrLfLines(Lines({"Usage: kestrel.bin <Name.GTA3_Mod>"})));
}

// Three inputs give the same single line and exit 0: no archive, 40 bytes that are not an archive,
// and a folder carrying an archive name. No game file changes.
TEST_F(EndToEnd, MissingOrBrokenModFileEndsTheRunQuietly) {
  auto result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, CrLfLines(Lines({"Error opening mod-file"})));

  WriteFileBytes(dir_ / kModName, std::vector<uint8_t>(40, 'Z'));
  result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, CrLfLines(Lines({"Error opening mod-file"})));

  fs::create_directory(dir_ / "Folder.GTA3_Mod");
  result = RunKestrel({"Folder.GTA3_Mod"}, dir_.Path());
  EXPECT_EQ(result.out, CrLfLines(Lines({"Error opening mod-file"})));
  ExpectGameFiles({});
}

TEST_F(EndToEnd, ModWithoutRowsOnlyStarts) {
  // Count 0 stands for an archive without any FILELIST entry, -5 for a list whose count is
  // negative; both stop after the start line.
  for (const int32_t count : {0, -5}) {
    ModArchive mod;
    mod.entries.push_back({});
    mod.entries[0].name = "other";
    mod.entries[0].data = {1, 2, 3};
    if (count != 0) {
      ModEntry list;
      list.name = "FILELIST";
      list.data.resize(4);
      WriteInt32LE(list.data.data(), count);
      mod.entries.push_back(list);
    }
    WriteMod(mod);
    const auto result = Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, CrLfLines(Lines({"Let's start modding :)"})));
  }
  ExpectGameFiles({});
}

TEST_F(EndToEnd, OnlyTheFirstArgumentCounts) {
  WriteMod(BuildDemoMod(game_, kMethodStored));
  // Only the first argument is read; the extra name and the flag change nothing.
  const auto result = RunKestrel({kModName, "Ignored.GTA3_Mod", "-x"}, dir_.Path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Injecting menu.txd/title  - OK!\r\n"), std::string::npos);
}

// The parameter is the compression method used for every entry of the demo mod.
class DemoMod : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(DemoMod, PatchesEveryTextureInPlace) {
  const ModArchive mod = BuildDemoMod(game_, static_cast<uint8_t>(GetParam()));
  WriteMod(mod);
  const auto result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, CrLfLines(Lines({
                            "Let's start modding :)",
                            "Indexing models\\gta3.dir",
                            "Parsed 4 textures",
                            "Check OK, Injecting generic.txd/wheel  - OK!",
                            "Check OK, Injecting generic.txd/logo  - OK!",
                            "Check OK, Injecting hud.txd/radar  - OK!",
                            "Indexing txd\\menu.txd",
                            "Parsed 2 textures",
                            "Check OK, Injecting menu.txd/title  - OK!",
                        })));
  // Each replacement lands at its texture's offset, and nothing else in any game file moves.
  ExpectGameFiles({PatchOf(mod, "wheel.raw", game_.Find("generic.txd", "wheel")),
                   PatchOf(mod, "logo.raw", game_.Find("generic.txd", "logo")),
                   PatchOf(mod, "radar.raw", game_.Find("hud.txd", "radar")),
                   PatchOf(mod, "title.raw", game_.Find("menu.txd", "title"))});
}

INSTANTIATE_TEST_SUITE_P(Methods, DemoMod,
                         ::testing::Values(int{kMethodStored}, int{kMethodRle}, int{kMethodLzh},
                                           int{kMethodLh5}),
                         [](const auto& info) {
                           // Test names come from the method's id text, indexed by the method
                           // number.
                           return std::string(kMethodIds[info.param]);
                         });

TEST_F(EndToEnd, EveryRowOutcomeInOneRun) {
  // The extra dictionary joins game_.files, so it must also stay unchanged, since none of its rows
  // gets written.
  const std::vector<uint8_t> dictionaryBytes = EncodeDictionary(testing::OutcomeDictionary());
  game_.files.push_back({"txd/outcome.txd", dictionaryBytes});
  WriteFileBytes(dir_ / "txd/outcome.txd", dictionaryBytes);

  const KnownTexture& wheel = game_.Find("generic.txd", "wheel");
  const KnownTexture& radar = game_.Find("hud.txd", "radar");
  // One row per outcome. Upper-case or mixed names still match and print lowered; a row with an
  // empty directory name is skipped; the two rows for models\absent.dir give one Cannot find line,
  // then a skip line; a row whose entry is absent reports its size as 0.
  std::vector<ModListRow> rows = {
      {"", "None.TXD", "Nothing", "x", 16},
      {"models\\gta3.dir", "generic.txd", "WHEEL", "wheel.raw", 16},
      {"models\\gta3.dir", "generic.txd", "Missing", "x", 16},
      {"models\\gta3.dir", "GENERIC.TXD", "logo", "absent.raw", 8},
      {"models\\gta3.dir", "hud.txd", "radar", "broken.raw", 32},
      {"models\\gta3.dir", "hud.txd", "radar", "short.raw", 32},
      {"txd\\outcome.txd", "outcome.txd", "loading_screen_background", "x", 32},
      {"txd\\outcome.txd", "outcome.txd", "tiny", "x", 8},
      {"txd\\outcome.txd", "outcome.txd", "big", "big.raw", 8},
      {"models\\absent.dir", "a.txd", "One", "x", 8},
      {"models\\absent.dir", "A.txd", "Two", "x", 8},
      {"TXD\\MENU.TXD", "menu.txd", "title", "title.raw", 32},
      {"txd\\menu.txd", "menu.txd", "title", "title.raw", 32},
  };
  ModArchive mod;
  mod.entries.push_back(FileListEntry(rows, kMethodRle));
  mod.entries.push_back(ReplacementEntry("wheel.raw", wheel, kMethodRle, 7));
  ModEntry broken = ReplacementEntry("broken.raw", radar, kMethodRle, 8);
  // A wrong checksum makes the RLE expansion fail, which gives the compression error line.
  broken.checksum = 12345;
  mod.entries.push_back(broken);
  ModEntry shortOne = ReplacementEntry("short.raw", radar, kMethodStored, 9);
  // One byte short, so the size check reports the expected size over that size less one.
  shortOne.data.pop_back();
  mod.entries.push_back(shortOne);
  // Stored as given; the expected output shows it passes the checks, but the write would run past
  // the end of the data file.
  ModEntry big;
  big.name = "big.raw";
  big.data.assign(3140, 0x44);
  mod.entries.push_back(big);
  mod.entries.push_back(ReplacementEntry("title.raw", game_.Find("menu.txd", "title"),
                                         kMethodRle, 10));
  WriteMod(mod);

  const auto result = Run();
  EXPECT_EQ(result.exitCode, 0);
  const std::string radarSize = std::to_string(radar.place.expectedSize);
  // The expected lines put the rows in ascending order of lowered directory name, keeping list
  // order among equal names; the two menu rows differ only in case, and each indexes the file
  // again.
  EXPECT_EQ(result.out,
            CrLfLines(Lines({
                "Let's start modding :)",
                "--> Skipping none.txd/nothing",
                "Cannot find models\\absent.dir",
                "--> Skipping a.txd/two",
                "Indexing models\\gta3.dir",
                "Parsed 4 textures",
                "Check OK, Injecting generic.txd/wheel  - OK!",
                "--> Skipping:  not found : generic.txd/Missing",
                "--> Skipping: Sizes do not match: " +
                    std::to_string(game_.Find("generic.txd", "logo").place.expectedSize) + "/0",
                "--> Skipping: Compression error at image radar",
                "--> Skipping: Sizes do not match: " + radarSize + "/" +
                    std::to_string(radar.place.expectedSize - 1),
                "Indexing txd\\menu.txd",
                "Parsed 2 textures",
                "Check OK, Injecting menu.txd/title  - OK!",
                "Indexing txd\\menu.txd",
                "Parsed 2 textures",
                "Check OK, Injecting menu.txd/title  - OK!",
                "Indexing txd\\outcome.txd",
                "Parsed 3 textures",
                "--> Skipping: Names do not match: loading_screen_backgroun/"
                "loading_screen_background",
                "--> Skipping: Texture header cut short: outcome.txd/tiny",
                "Check OK, Injecting outcome.txd/big  - Error! Texture would run past the end "
                "of the data file",
            })));
  // title.raw is written twice with the same bytes, so one patch stands for both rows; every other
  // row leaves its file as it was.
  ExpectGameFiles({PatchOf(mod, "wheel.raw", wheel),
                   PatchOf(mod, "title.raw", game_.Find("menu.txd", "title"))});
}

TEST_F(EndToEnd, ReadOnlyDirectoryFileCannotBeFound) {
  WriteMod(BuildDemoMod(game_, kMethodStored));
  // Without write permission on the directory file, the run reports Cannot find for it, skips that
  // file's other rows and carries on with menu.txd.
  fs::permissions(dir_ / "models/gta3.dir", fs::perms::owner_write | fs::perms::group_write |
                                                fs::perms::others_write,
                  fs::perm_options::remove);
  const auto result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, CrLfLines(Lines({
                            "Let's start modding :)",
                            "Cannot find models\\gta3.dir",
                            "--> Skipping generic.txd/logo",
                            "--> Skipping hud.txd/radar",
                            "Indexing txd\\menu.txd",
                            "Parsed 2 textures",
                            "Check OK, Injecting menu.txd/title  - OK!",
                        })));
}

// Exit code 1: indexing reads the data file, but opening it to write throws, and the run stops
// with a one-line exception report before anything is written.
TEST_F(EndToEnd, ReadOnlyDataFileStopsTheRunAfterIndexing) {
  const ModArchive mod = BuildDemoMod(game_, kMethodStored);
  WriteMod(mod);
  fs::permissions(dir_ / "txd/menu.txd", fs::perms::owner_write | fs::perms::group_write |
                                             fs::perms::others_write,
                  fs::perm_options::remove);
  // The directory file stays writable; its data file does not.
  fs::permissions(dir_ / "models/gta3.img", fs::perms::owner_write | fs::perms::group_write |
                                                fs::perms::others_write,
                  fs::perm_options::remove);
  const auto result = Run();
  EXPECT_EQ(result.exitCode, 1);
  const std::string expectedStart = CrLfLines(Lines({
      "Let's start modding :)",
      "Indexing models\\gta3.dir",
      "Parsed 4 textures",
  }));
  // ASSERT rather than EXPECT, since the report is cut from whatever follows this exact prefix.
  ASSERT_EQ(result.out.substr(0, expectedStart.size()), expectedStart);
  const std::string report = result.out.substr(expectedStart.size());
  EXPECT_EQ(report.rfind("Exception EFileOpenError: Cannot open file \"models\\gta3.img\".", 0), 0u)
      << report;
  // The first CR LF must be the last two bytes, so the report is exactly one line.
  EXPECT_EQ(report.find("\r\n"), report.size() - 2) << "one line";
  ExpectGameFiles({});
}

// A folder in place of the data file makes indexing fail with Error parsing; unlike a write
// failure, the run goes on and exits 0.
TEST_F(EndToEnd, MissingDataFileIsAParsingError) {
  WriteMod(BuildDemoMod(game_, kMethodStored));
  fs::remove(dir_ / "models/gta3.img");
  fs::create_directory(dir_ / "models/gta3.img");
  const auto result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, CrLfLines(Lines({
                            "Let's start modding :)",
                            "Indexing models\\gta3.dir",
                            "Error parsing models\\gta3.dir",
                            "--> Skipping generic.txd/logo",
                            "--> Skipping hud.txd/radar",
                            "Indexing txd\\menu.txd",
                            "Parsed 2 textures",
                            "Check OK, Injecting menu.txd/title  - OK!",
                        })));
}

// Each block holds files open in another process and releases them at its end, before the next
// run.
TEST_F(EndToEnd, FilesHeldByAnotherProcess) {
  const ModArchive mod = BuildDemoMod(game_, kMethodStored);
  WriteMod(mod);
  {
    // With the data file held exclusively, indexing gta3.dir fails; menu.txd, which allows only
    // readers, is reported as Cannot find.
    HeldFile held(dir_ / "txd/menu.txd", HeldFile::Share::Readers);
    HeldFile img(dir_ / "models/gta3.img", HeldFile::Share::Nobody);
    const auto result = Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, CrLfLines(Lines({
                              "Let's start modding :)",
                              "Indexing models\\gta3.dir",
                              "Error parsing models\\gta3.dir",
                              "--> Skipping generic.txd/logo",
                              "--> Skipping hud.txd/radar",
                              "Cannot find txd\\menu.txd",
                          })));
  }
  {
    // Others may read the data file while it is indexed, but not while it
    // is written.
    HeldFile img(dir_ / "models/gta3.img", HeldFile::Share::Readers);
    const auto result = Run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Parsed 4 textures\r\nException EFileOpenError: "),
              std::string::npos);
  }
  {
    // Even with readers allowed, the held archive cannot be opened by the run.
    HeldFile held(dir_ / kModName, HeldFile::Share::Readers);
    EXPECT_EQ(Run().out, CrLfLines(Lines({"Error opening mod-file"})));
  }
  ExpectGameFiles({});
}

TEST_F(EndToEnd, WindowsNamesResolveIgnoringCase) {
  const ModArchive base = BuildDemoMod(game_, kMethodStored);
  // Directory, dictionary, texture and entry names in any case resolve, and the messages print
  // them lowered.
  const std::vector<ModListRow> rows = {
      {"MODELS\\GTA3.DIR", "GENERIC.TXD", "Wheel", "WHEEL.RAW", 16},
      {"Txd\\Menu.Txd", "MENU.TXD", "TITLE", "title.raw", 32},
  };
  ModArchive mod = base;
  // Only the list changes; the replacement entries stay those of the demo mod.
  mod.entries[0] = FileListEntry(rows);
  WriteMod(mod);
  const auto result = Run();
  EXPECT_EQ(result.out, CrLfLines(Lines({
                            "Let's start modding :)",
                            "Indexing models\\gta3.dir",
                            "Parsed 4 textures",
                            "Check OK, Injecting generic.txd/wheel  - OK!",
                            "Indexing txd\\menu.txd",
                            "Parsed 2 textures",
                            "Check OK, Injecting menu.txd/title  - OK!",
                        })));
  ExpectGameFiles({PatchOf(mod, "wheel.raw", game_.Find("generic.txd", "wheel")),
                   PatchOf(mod, "title.raw", game_.Find("menu.txd", "title"))});
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

TEST_F(EndToEnd, NamesWithLettersOutsideAscii) {
  // Mod lists carry names in the Windows code page (here 0xE9 is e acute).
  // Natively the file name holds that byte; Wine shows Windows programs the
  // UTF-8 name of the same letter.
  const std::string fileName =
      testing::TestingWindowsBuild() ? "txd/caf\xC3\xA9.txd" : "txd/caf\xE9.txd";
  Dictionary dictionary;
  Texture screen;
  screen.rasterCode = kRaster16Bit;
  // The literal is split because c is a hex digit: written as one string, the escape would run on
  // into it.
  screen.name = "\xC9" "cran";
  screen.width = screen.height = 4;
  screen.image.assign(32, 0x5C);
  dictionary.textures = {screen};
  const auto bytes = EncodeDictionary(dictionary);
  game_.files.push_back({fileName, bytes});
  WriteFileBytes(dir_ / fileName, bytes);
  // Offset 0: the dictionary is a standalone file, so its only texture's place is counted from the
  // file's start.
  const PlacedTexture placed = PlaceTextures(dictionary, 0)[0];

  const std::vector<ModListRow> rows = {
      {"txd\\caf\xE9.txd", "CAF\xE9.TXD", "\xC9" "CRAN", "screen.raw", 16}};
  ModArchive mod;
  mod.entries.push_back(FileListEntry(rows));
  ModEntry replacement;
  replacement.name = "screen.raw";
  replacement.data = Repaint(placed.image, 3);
  mod.entries.push_back(replacement);
  WriteMod(mod);

  const auto result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, CrLfLines(Lines({
                            "Let's start modding :)",
                            "Indexing txd\\caf\xE9.txd",
                            "Parsed 1 texture",
                            "Check OK, Injecting caf\xE9.txd/\xC9" "cran  - OK!",
                        })));
  ExpectGameFiles({{fileName, placed.fpos, replacement.data}});
}

}  // namespace
}  // namespace kestrel
