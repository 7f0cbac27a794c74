// Indexing a game archive: which file is the data file, the directory
// entries as DirTable rows, standalone dictionaries, names written on
// Windows, and files that cannot be opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gamefiles/archive_index.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"
#include "tools/game_writer.h"

namespace kestrel {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;
using tools::DirectoryEntry;

// Renders a row as one comparable string; String and NewPos are printed only when set, so the
// expected rows in these tests show neither.
std::string Describe(const DirTableRow& row) {
  std::string text = "Pos=" + std::to_string(row.Pos) + " Name=" + row.Name + " Size=" + row.Size +
                     " FPos=" + std::to_string(row.FPos);
  if (row.String) text += " String=" + std::to_string(*row.String);
  if (row.NewPos) text += " NewPos=" + std::to_string(*row.NewPos);
  return text;
}

std::vector<std::string> Describe(const DirTable& table) {
  std::vector<std::string> rows;
  for (const DirTableRow& row : table.Rows()) rows.push_back(Describe(row));
  return rows;
}

// A dictionary with a single 2 by 1 texture and four image bytes, used wherever any valid
// dictionary will do.
tools::Dictionary OneTexture(const std::string& name) {
  tools::Texture texture;
  texture.name = name;
  texture.width = 2;
  texture.height = 1;
  texture.image = {1, 2, 3, 4};
  tools::Dictionary dictionary;
  dictionary.textures.push_back(texture);
  return dictionary;
}

struct NameCase {
  std::string name;
  std::string archivePath;
  std::string dataFileName;
};
// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class DataFileName : public ::testing::TestWithParam<NameCase> {};

// The cases show the rule: the extension is what follows the last dot after the last backslash,
// slash or colon; ".txd" in any case keeps the path as it is, and any other extension or none is
// dropped, keeping the stem's case, before ".img" is appended.
TEST_P(DataFileName, FollowsTheExtensionRule) {
  EXPECT_EQ(DataFileNameFor(GetParam().archivePath), GetParam().dataFileName);
}

// The case name becomes the test name's suffix, so each case names itself in test output.
INSTANTIATE_TEST_SUITE_P(
    ArchiveIndex, DataFileName,
    ::testing::Values(NameCase{"DirBecomesImg", "data\\pack.dir", "data\\pack.img"},
                      NameCase{"UpperCaseDirKeepsItsStem", "data\\PACK.DIR", "data\\PACK.img"},
                      NameCase{"TxdInAnyCaseIsItsOwnDataFile", "data\\menu.TXD", "data\\menu.TXD"},
                      NameCase{"NoExtensionGetsImgAppended", "data\\pack", "data\\pack.img"},
                      NameCase{"DotInAFolderIsNoExtension", "data.old\\pack", "data.old\\pack.img"},
                      NameCase{"LastExtensionCounts", "menu.txd.dir", "menu.txd.img"},
                      NameCase{"TxdFollowedByMoreIsNoDictionary", "menu.txd2", "menu.img"},
                      NameCase{"TrailingDot", "data\\pack.", "data\\pack.img"},
                      NameCase{"SlashDirBecomesImg", "data/pack.dir", "data/pack.img"},
                      NameCase{"DotBeforeASlashIsNoExtension", "data.old/pack",
                               "data.old/pack.img"},
                      NameCase{"SlashTxd", "data/menu.txd", "data/menu.txd"},
                      NameCase{"DotBeforeAColonIsNoExtension", "c.d:pack", "c.d:pack.img"},
                      NameCase{"ColonTxd", "c:menu.Txd", "c:menu.Txd"},
                      NameCase{"BareTxd", ".txd", ".txd"}),
    [](const auto& info) { return info.param.name; });

// Fixture holding a scratch folder, the two tables at their set capacities and the data file name
// that IndexArchive fills in.
class ArchiveIndexTest : public ::testing::Test {
 protected:
  // Leaves something in every table so that emptying shows.
  void Prefill() {
    DirTableRow dirRow;
    dirRow.Name = "stale";
    dirTable_.Post(dirRow);
    TextureTableRow textureRow;
    textureRow.Kombi = "stale.txd.stale";
    textures_.Post(textureRow);
    dataFileName_ = "stale";
  }

  void Index(const std::string& archivePath) {
    // IndexArchive reports all three results through the references passed to it.
    IndexArchive(archivePath, dirTable_, textures_, dataFileName_);
  }

  ScratchDir dir_;
  DirTable dirTable_{kDirTableCapacity};
  TextureTable textures_{kTextureTableCapacity};
  std::string dataFileName_;
};

struct DirectoryCase {
  std::string name;
  // A function instead of bytes, so each case builds its file only when it runs.
  std::function<std::vector<uint8_t>()> directoryFile;
  std::vector<std::string> rows;
};
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

class DirectoryIndex : public ArchiveIndexTest,
                       public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryIndex, GivesOneRowPerEntry) {
  WriteFileBytes(dir_ / "gta3.dir", GetParam().directoryFile());
  Index((dir_ / "gta3.dir").string());
  EXPECT_EQ(Describe(dirTable_), GetParam().rows);
}

// Pads the encoded entries with extraBytes bytes of 0x5A, which let the tests show that an
// incomplete trailing entry is ignored.
std::vector<uint8_t> Directory(std::vector<DirectoryEntry> entries, std::size_t extraBytes = 0) {
  std::vector<uint8_t> bytes = tools::EncodeDirectory(entries);
  bytes.resize(bytes.size() + extraBytes, 0x5A);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveIndex, DirectoryIndex,
    ::testing::Values(
        DirectoryCase{"EmptyFile", [] { return std::vector<uint8_t>{}; }, {}},
        DirectoryCase{"ShorterThanOneEntry",
                      [] {
                        // Dropping the last byte leaves less than one whole entry, and the
                        // expected result is no rows at all.
                        auto bytes = Directory({{0, 1, "menu.txd"}});
                        bytes.pop_back();
                        return bytes;
                      },
                      {}},
        DirectoryCase{
            "SeventyBytesGiveTwoEntries",
            [] {
              // Two entries plus 6 stray bytes make the 70 bytes of the case name; only the two
              // whole entries become rows.
              return Directory({{0, 1, "a.txd"}, {1, 2, "b.dff"}}, 6);
            },
            {"Pos=1 Name=a.txd Size=2048 FPos=0", "Pos=2 Name=b.dff Size=4096 FPos=2048"}},
        DirectoryCase{"StartAndLengthAreSectors",
                      [] {
                        // Start and length count 2048-byte sectors: FPos = 3 * 2048 = 6144 and
                        // Size = 5 * 2048 = 10240, and Pos numbers the entries from 1.
                        return Directory({{3, 5, "menu.txd"}});
                      },
                      {"Pos=1 Name=menu.txd Size=10240 FPos=6144"}},
        DirectoryCase{"NameOfTwentyFourBytes",
                      [] {
                        // A name that fills all 24 bytes and has no terminating zero is still read
                        // whole.
                        return Directory({{0, 0, "abcdefghijklmnopqrst.txd"}});
                      },
                      {"Pos=1 Name=abcdefghijklmnopqrst.txd Size=0 FPos=0"}},
        DirectoryCase{"NameEndsAtItsFirstZeroByte",
                      [] {
                        // The length argument keeps the embedded zero byte; only the "hud.txd"
                        // before it becomes the row's name.
                        return Directory({{0, 0, std::string("hud.txd\0old.txd", 15)}});
                      },
                      {"Pos=1 Name=hud.txd Size=0 FPos=0"}},
        DirectoryCase{"LetterCaseIsKept",
                      [] {
                        return Directory({{0, 0, "Menu.TXD"}});
                      },
                      {"Pos=1 Name=Menu.TXD Size=0 FPos=0"}},
        DirectoryCase{"SectorValuesOfTwoGiBOrMoreAreLeftOut",
                      [] {
                        // 1 << 20 sectors is 2^31 bytes, past a signed 32-bit value, and
                        // 0xFFFFFFFF is larger still, so those three entries give no row. Pos
                        // still counts them, so last.txd is Pos=5, and (2^20 - 1) * 2048 =
                        // 2147481600 is the largest offset kept.
                        return Directory({{1, 1, "first.txd"},
                                          {1u << 20, 1, "farstart.txd"},
                                          {1, 1u << 20, "longlength.txd"},
                                          {0xFFFFFFFFu, 1, "negative.txd"},
                                          {(1u << 20) - 1, (1u << 20) - 1, "last.txd"}});
                      },
                      {"Pos=1 Name=first.txd Size=2048 FPos=2048",
                       "Pos=5 Name=last.txd Size=2147481600 FPos=2147481600"}}),
    [](const auto& info) { return info.param.name; });

// Prefill first, so the test shows indexing clears the tables and replaces the stale data file
// name.
TEST_F(ArchiveIndexTest, EmptiesBothTablesAndLeavesTheFirstEntryCurrent) {
  Prefill();
  WriteFileBytes(dir_ / "gta3.dir", Directory({{0, 1, "a.txd"}, {1, 1, "b.txd"}}));
  // The data file is neither opened nor needed here.
  Index((dir_ / "gta3.dir").string());

  // The data file name is worked out from the path alone; gta3.img is never written here.
  EXPECT_EQ(dataFileName_, (dir_ / "gta3.img").string());
  EXPECT_TRUE(textures_.Rows().empty());
  // After indexing, the table's cursor rests on the first row.
  ASSERT_FALSE(dirTable_.Eof());
  EXPECT_EQ(dirTable_.Current().Name, "a.txd");
  EXPECT_EQ(Describe(dirTable_),
            (std::vector<std::string>{"Pos=1 Name=a.txd Size=2048 FPos=0",
                                      "Pos=2 Name=b.txd Size=2048 FPos=2048"}));
}

struct StandaloneCase {
  std::string name;
  std::string storedAs;  // relative to the scratch folder
  std::string givenAs;   // relative to the scratch folder, as a mod list would
  std::string rowName;
};
void PrintTo(const StandaloneCase& c, std::ostream* os) { *os << c.name; }

class StandaloneDictionary : public ArchiveIndexTest,
                             public ::testing::WithParamInterface<StandaloneCase> {};

TEST_P(StandaloneDictionary, IsOneRowNamedAfterTheFile) {
  const std::vector<uint8_t> bytes = tools::EncodeDictionary(OneTexture("logo"));
  WriteFileBytes(dir_ / GetParam().storedAs, bytes);
  // The path is joined as a string, so the backslash or colon in givenAs reaches IndexArchive
  // unchanged.
  const std::string path = dir_.Path().string() + "/" + GetParam().givenAs;

  Index(path);

  // For a dictionary the data file is the given path itself, and its one row, named after the last
  // path component as given, spans the whole file from offset 0.
  EXPECT_EQ(dataFileName_, path);
  EXPECT_EQ(Describe(dirTable_),
            (std::vector<std::string>{"Pos=1 Name=" + GetParam().rowName +
                                      " Size=" + std::to_string(bytes.size()) + " FPos=0"}));
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveIndex, StandaloneDictionary,
    ::testing::Values(
        StandaloneCase{"BackslashPath", "data/menu.TXD", "data\\menu.TXD", "menu.TXD"},
        StandaloneCase{"SlashPath", "data/menu.txd", "data/menu.txd", "menu.txd"},
        StandaloneCase{"ColonPath", "c:menu.txd", "c:menu.txd", "menu.txd"},
        StandaloneCase{"OtherLetterCase", "data/menu.txd", "DATA\\Menu.TXD", "Menu.TXD"}),
    [](const auto& info) { return info.param.name; });

// The files are stored in lower case under models/, while the path given uses backslashes and
// upper case.
TEST_F(ArchiveIndexTest, WindowsNamesFindFilesWhateverTheirCase) {
  const std::vector<tools::ImgEntry> entries = {
      {"radar.txd", tools::EncodeDictionary(OneTexture("radar00"))}};
  const tools::ImgFiles files = tools::BuildImgArchive(entries);
  WriteFileBytes(dir_ / "models/gta3.dir", files.dir);
  WriteFileBytes(dir_ / "models/gta3.img", files.img);
  const std::string path = dir_.Path().string() + "\\models\\GTA3.DIR";

  Index(path);
  // ScanDictionaries reads the dictionary from the archive's data file and files its texture as
  // "<entry name>.<texture name>".
  ScanDictionaries(dataFileName_, dirTable_, textures_);

  // The data file name keeps the stem as given ("GTA3") and appends ".img" in lower case.
  EXPECT_EQ(dataFileName_, dir_.Path().string() + "\\models\\GTA3.img");
  ASSERT_EQ(textures_.Rows().size(), 1u);
  EXPECT_EQ(textures_.Rows()[0].Kombi, "radar.txd.radar00");
}

struct OpenFailureCase {
  std::string name;
  std::function<void(const std::filesystem::path&)> prepare;
  std::string archive;
  std::string dataFile;
};
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public ArchiveIndexTest,
                    public ::testing::WithParamInterface<OpenFailureCase> {};

// prepare runs before Prefill and can put an obstacle, such as a folder, where the file should be.
TEST_P(OpenFailure, RaisesAfterEmptyingTheTablesAndSettingTheDataFile) {
  GetParam().prepare(dir_.Path());
  Prefill();

  // The open failure must surface as EFileOpenError, yet the checks below expect the data file
  // name already set and both tables already empty when it is raised.
  EXPECT_THROW(Index((dir_ / GetParam().archive).string()), EFileOpenError);
  EXPECT_EQ(dataFileName_, (dir_ / GetParam().dataFile).string());
  EXPECT_TRUE(dirTable_.Rows().empty());
  EXPECT_TRUE(textures_.Rows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveIndex, OpenFailure,
    ::testing::Values(
        OpenFailureCase{"MissingDirectoryFile", [](const auto&) {}, "gta3.dir", "gta3.img"},
        OpenFailureCase{"MissingDictionary", [](const auto&) {}, "menu.txd", "menu.txd"},
        OpenFailureCase{
            "FolderWhereTheDirectoryFileShouldBe",
            [](const auto& root) { std::filesystem::create_directory(root / "gta3.dir"); },
            "gta3.dir", "gta3.img"},
        OpenFailureCase{
            "FolderWhereTheDictionaryShouldBe",
            [](const auto& root) { std::filesystem::create_directory(root / "menu.txd"); },
            "menu.txd", "menu.txd"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrel
