// The work tables: stable case-insensitive sort, the locate rule, texts cut
// to their column's width, and growth past the preallocated capacity.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gamefiles/tables.h"

namespace kestrel {
namespace {

// ArcName carries a tag that records the order in which rows were posted.
ModListTableRow ModRow(std::string imgName, std::string tag) {
  ModListTableRow row;
  row.IMGName = std::move(imgName);
  row.ArcName = std::move(tag);
  return row;
}

TEST(WorkTable, SortKeepsValuesThatDifferOnlyInCaseInAppendOrder) {
  ModListTable table(kModListTableCapacity);
  for (auto [name, tag] :
       std::vector<std::pair<std::string, std::string>>{{"models\\gta3.dir", "1"},
                                                        {"B.dir", "2"},
                                                        {"MODELS\\GTA3.DIR", "3"},
                                                        {"a.dir", "4"},
                                                        {"Models\\Gta3.Dir", "5"},
                                                        {"b.DIR", "6"}}) {
    table.Post(ModRow(name, tag));
  }
  // The sort compares ignoring case and keeps equal keys in append order: the three spellings of
  // models\gta3.dir stay 1,3,5, and B.dir and b.DIR stay 2,6, giving 426135.
  table.SortOn(&ModListTableRow::IMGName);

  std::string order;
  for (table.First(); !table.Eof(); table.Next()) order += table.Current().ArcName;
  EXPECT_EQ(order, "426135");
}

TEST(WorkTable, SortOnAnIntegerColumnIsStable) {
  DirTable table(kDirTableCapacity);
  for (auto [pos, name] :
       std::vector<std::pair<int32_t, std::string>>{{3, "c"}, {1, "a1"}, {2, "b"}, {1, "a2"}}) {
    DirTableRow row;
    row.Pos = pos;
    row.Name = name;
    table.Post(row);
  }
  // The sort is stable on integers too: the two rows with Pos 1 keep a1 before a2.
  table.SortOn(&DirTableRow::Pos);

  std::vector<std::string> names;
  for (table.First(); !table.Eof(); table.Next()) names.push_back(table.Current().Name);
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b", "c"}));
}

TEST(WorkTable, SortOnAnOptionalTextColumnIgnoresCaseAndPutsUnsetFirst) {
  TextureTable table(kTextureTableCapacity);
  for (auto [type, tag] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"B", "1"}, {std::nullopt, "2"}, {"a", "3"}, {"A", "4"}}) {
    TextureTableRow row;
    row.Type = type;
    row.Kombi = tag;
    table.Post(row);
  }
  // An unset Type sorts before every text, and a and A, equal ignoring case, keep their posting
  // order: 2, 3, 4, then B's 1.
  table.SortOn(&TextureTableRow::Type);

  std::string order;
  for (table.First(); !table.Eof(); table.Next()) order += table.Current().Kombi;
  EXPECT_EQ(order, "2341");
}

TEST(WorkTable, IteratingAnEmptyTableEndsAtOnce) {
  TextureTable table(kTextureTableCapacity);
  table.First();
  EXPECT_TRUE(table.Eof());
  // Locate on an empty table finds nothing, even for an empty key.
  EXPECT_FALSE(table.Locate(&TextureTableRow::Kombi, ""));
}

TEST(WorkTable, PostedRowBecomesCurrentAndEmptyRemovesEveryRow) {
  TextureTable table(kTextureTableCapacity);
  for (const char* key : {"a.txd.x", "b.txd.y"}) {
    TextureTableRow row;
    row.Kombi = key;
    table.Post(row);
    EXPECT_EQ(table.Current().Kombi, key);
  }
  // Empty must also reset what First and Locate see, so the earlier key is no longer found.
  table.Empty();
  table.First();
  EXPECT_TRUE(table.Eof());
  EXPECT_FALSE(table.Locate(&TextureTableRow::Kombi, "a.txd.x"));
}

struct LocateCase {
  std::string name;
  std::size_t stepsFromFirst;  // where the cursor stands before the call
  std::string key;
  bool found;
  std::size_t currentAfter;
};
// Prints only the case name, so failure output and parameter listings show it instead of the
// struct's bytes.
void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.name; }

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, TriesTheCurrentRowFirstThenTableOrder) {
  TextureTable table(kTextureTableCapacity);
  for (const char* key : {"menu.txd.logo", "hud.txd.radar", "MENU.TXD.LOGO", "fonts.txd.font1"}) {
    TextureTableRow row;
    row.Kombi = key;
    table.Post(row);
  }
  table.First();
  for (std::size_t i = 0; i < GetParam().stepsFromFirst; ++i) table.Next();

  EXPECT_EQ(table.Locate(&TextureTableRow::Kombi, GetParam().key), GetParam().found);
  EXPECT_EQ(table.CurrentIndex(), GetParam().currentAfter);
}

// The rows are 0 menu.txd.logo, 1 hud.txd.radar, 2 MENU.TXD.LOGO and 3 fonts.txd.font1. Locate
// checks the current row first and keeps it on a match. Otherwise it takes the first match from
// row 0, even over a later exact spelling, and on no match the cursor stays put. A key must match
// the whole value. Four Next calls leave the cursor past row 3, and the search still finds row 3.
INSTANTIATE_TEST_SUITE_P(
    WorkTable, Locate,
    ::testing::Values(LocateCase{"CurrentRowStaysWhenItMatches", 2, "Menu.Txd.Logo", true, 2},
                      LocateCase{"FirstMatchInTableOrderOtherwise", 3, "menu.txd.logo", true, 0},
                      LocateCase{"EarlierMatchBeatsALaterExactOne", 1, "MENU.TXD.LOGO", true, 0},
                      LocateCase{"NoMatchLeavesTheCursor", 1, "menu.txd", false, 1},
                      LocateCase{"WholeValueOnly", 3, "menu.txd.logo2", false, 3},
                      LocateCase{"CursorPastTheLastRow", 4, "FONTS.txd.FONT1", true, 3}),
    [](const auto& info) { return info.param.name; });

struct WidthCase {
  std::string name;
  std::size_t width;
  // Posts a row holding text in the column and reads the column back.
  std::function<std::string(const std::string&)> store;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

template <class Row, class Table>
std::function<std::string(const std::string&)> Stores(std::string Row::*column) {
  // Posts into a table of capacity 1 and reads the stored value back, so the result shows any cut
  // the table applies when a row is posted.
  return [column](const std::string& text) {
    Table table(1);
    Row row;
    row.*column = text;
    table.Post(row);
    return table.Current().*column;
  };
}

class TextWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TextWidth, KeepsTextsOfTheWidthWholeAndCutsLongerOnes) {
  const std::size_t width = GetParam().width;
  std::string text;
  // Builds width+1 letters, cycling a to z: with width 24 the text is a to x followed by y.
  for (std::size_t i = 0; i <= width; ++i) text += static_cast<char>('a' + i % 26);

  EXPECT_EQ(GetParam().store(text.substr(0, width)), text.substr(0, width));
  // Text one character longer than the width is cut back to exactly the width.
  EXPECT_EQ(GetParam().store(text), text.substr(0, width));
  EXPECT_EQ(GetParam().store("x"), "x");
}

INSTANTIATE_TEST_SUITE_P(
    WorkTable, TextWidth,
    ::testing::Values(
        WidthCase{"DirName", 24, Stores<DirTableRow, DirTable>(&DirTableRow::Name)},
        WidthCase{"DirSize", 24, Stores<DirTableRow, DirTable>(&DirTableRow::Size)},
        WidthCase{"TextureName", 32, Stores<TextureTableRow, TextureTable>(&TextureTableRow::Name)},
        WidthCase{"TextureDesc", 32, Stores<TextureTableRow, TextureTable>(&TextureTableRow::Desc)},
        WidthCase{"TextureType", 40,
                  [](const std::string& text) {
                    TextureTable table(1);
                    TextureTableRow row;
                    row.Type = text;
                    table.Post(row);
                    // Type is optional; a posted text must stay set, and "unset" would show up as
                    // a mismatch if it did not.
                    return table.Current().Type.value_or("unset");
                  }},
        WidthCase{"TextureDimensions", 40,
                  Stores<TextureTableRow, TextureTable>(&TextureTableRow::Dimensions)},
        WidthCase{"TextureKombi", 100,
                  Stores<TextureTableRow, TextureTable>(&TextureTableRow::Kombi)},
        WidthCase{"ModIMGName", 40,
                  Stores<ModListTableRow, ModListTable>(&ModListTableRow::IMGName)},
        WidthCase{"ModTXDname", 40,
                  Stores<ModListTableRow, ModListTable>(&ModListTableRow::TXDname)},
        WidthCase{"ModImageName", 40,
                  Stores<ModListTableRow, ModListTable>(&ModListTableRow::ImageName)},
        WidthCase{"ModArcName", 40,
                  Stores<ModListTableRow, ModListTable>(&ModListTableRow::ArcName)}),
    [](const auto& info) { return info.param.name; });

TEST(WorkTable, KeepsEveryRowPastItsCapacity) {
  // 5000 rows beyond the preallocated capacity force the table to grow.
  constexpr int32_t kRows = static_cast<int32_t>(kTextureTableCapacity) + 5000;
  TextureTable table(kTextureTableCapacity);
  for (int32_t i = 0; i < kRows; ++i) {
    TextureTableRow row;
    row.FPos = i;
    row.Kombi = "menu.txd.t" + std::to_string(i);
    table.Post(row);
  }

  int32_t expected = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    // FPos equals the posting index, so this checks both order and that no row is lost; ASSERT
    // stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(table.Current().FPos, expected);
    ++expected;
  }
  EXPECT_EQ(expected, kRows);
  // The cursor is past the end here and the key differs in case, yet the last row must still be
  // found.
  ASSERT_TRUE(table.Locate(&TextureTableRow::Kombi, "MENU.TXD.T" + std::to_string(kRows - 1)));
  EXPECT_EQ(table.Current().FPos, kRows - 1);
}

}  // namespace
}  // namespace kestrel
