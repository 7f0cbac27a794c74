// The placeholder formatter and the decoding of mod list records.

#include <gtest/gtest.h>

#include "driver/messages.h"
#include "driver/modlist.h"
#include "modarchive/container.h"
#include "tools/mod_writer.h"

namespace kestrel {
namespace {

// One row of the placeholder table; its name becomes the test's suffix, so it must stay unique and
// hold only letters, digits and underscores.
struct FillCase {
  const char* name;
  std::string templ;
  std::vector<MessageValue> values;
  std::string expected;
};

// Spreads the vector into the braced list FillPlaceholders takes; the table holds only one- or
// two-value cases, and any other size passes an empty list.
std::string Fill(const std::string& templ, const std::vector<MessageValue>& v) {
  switch (v.size()) {
    case 1: return FillPlaceholders(templ, {v[0]});
    case 2: return FillPlaceholders(templ, {v[0], v[1]});
    default: return FillPlaceholders(templ, {});
  }
}

class Placeholders : public ::testing::TestWithParam<FillCase> {};

TEST_P(Placeholders, FillAsSpecified) {
  EXPECT_EQ(Fill(GetParam().templ, GetParam().values), GetParam().expected);
}

// The cases pin these rules: every occurrence of a number is replaced, a placeholder with no value
// stays as written, an empty value expands to nothing, and integers print in decimal with their
// sign. Values go in by number over the text so far: "%1" with "%2!" first gives "%2!", then %2
// turns that into "two!". A value is not rescanned for its own number, and "%10" is read as %1
// followed by a literal 0.
INSTANTIATE_TEST_SUITE_P(
    Driver, Placeholders,
    ::testing::Values(
        FillCase{"TwoTexts", "--> Skipping %1/%2", {std::string("a"), std::string("b")},
                 "--> Skipping a/b"},
        FillCase{"EveryOccurrence", "%1-%1", {std::string("x")}, "x-x"},
        FillCase{"MissingValueKeepsPlaceholder", "Cannot find %1 %2", {std::string("y")},
                 "Cannot find y %2"},
        FillCase{"Zero", "%1", {int32_t{0}}, "0"},
        FillCase{"Negative", "[%1/%2]", {int32_t{-42}, int32_t{2147483647}}, "[-42/2147483647]"},
        FillCase{"EmptyValue", "a%1b", {std::monostate{}}, "ab"},
        FillCase{"SecondPassRescansFirstValue", "%1", {std::string("%2!"), std::string("two")},
                 "two!"},
        FillCase{"OnePassDoesNotRescanItsOwnText", "%1", {std::string("%1")}, "%1"},
        FillCase{"TenthPlaceholderTakesFirstValue", "%10", {std::string("v")}, "v0"},
        FillCase{"PercentAlone", "100% %1", {std::string("sure")}, "100% sure"}),
    [](const auto& info) { return info.param.name; });

// rfind at position 0 tests the 15-character prefix; the second find demands another " - " from
// position 15 on, after the fixed part.
TEST(Banner, JoinsTheFixedPartAndTheAddresses) {
  EXPECT_EQ(BannerLine().rfind("KESTREL 0.1b - ", 0), 0u);
  EXPECT_NE(BannerLine().find(" - ", 15), std::string::npos);
}

// Copies the bytes into the front of a zeroed record, so a short encoding reads as zero-padded.
std::array<uint8_t, kModListRecordSize> Record(const std::vector<uint8_t>& bytes) {
  std::array<uint8_t, kModListRecordSize> r{};
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}

// Round trip through the tools encoder: every field, Bits included, must come back unchanged.
TEST(ModListRecord, DecodesTheFourNamesAndBits) {
  const auto bytes = tools::EncodeModListRecord(
      {"models\\gta3.dir", "menu.txd", "logo", "logo_rep", 32});
  const ModListTableRow row = DecodeModListRecord(Record(bytes));
  EXPECT_EQ(row.IMGName, "models\\gta3.dir");
  EXPECT_EQ(row.TXDname, "menu.txd");
  EXPECT_EQ(row.ImageName, "logo");
  EXPECT_EQ(row.ArcName, "logo_rep");
  EXPECT_EQ(row.Bits, 32);
}

TEST(ModListRecord, NamesStopAtTheirLengthTheFieldAndAZeroByte) {
  // Layout as written here: a length byte then 40 name bytes, at offsets 0, 41, 82 and 123, then
  // Bits as little-endian from 164, so 8 + 1 * 256 = 264.
  std::array<uint8_t, kModListRecordSize> r{};
  // IMGName: length 200 reads the whole 40-byte field, not the next one.
  r[0] = 200;
  // Letters cycle from a to z, so the first three are "abc".
  for (int i = 0; i < 40; ++i) r[1 + i] = static_cast<uint8_t>('a' + i % 26);
  r[41] = 9;  // the next length byte must not leak into the name
  // TXDname: length 9 with "abc" then zero then junk.
  const char txd[] = {'a', 'b', 'c', 0, 'x', 'y', 'z', 'q', 'r'};
  std::copy(txd, txd + 9, r.begin() + 42);
  // ImageName: length 0 with junk behind it.
  r[82] = 0;
  r[83] = 'J';
  // ArcName: exactly 40 characters.
  r[123] = 40;
  for (int i = 0; i < 40; ++i) r[124 + i] = 'Z';
  // Bits 264 is not 8.
  r[164] = 8;
  r[165] = 1;
  const ModListTableRow row = DecodeModListRecord(r);
  EXPECT_EQ(row.IMGName.size(), 40u);
  EXPECT_EQ(row.IMGName.substr(0, 3), "abc");
  EXPECT_EQ(row.TXDname, "abc");
  EXPECT_EQ(row.ImageName, "");
  EXPECT_EQ(row.ArcName, std::string(40, 'Z'));
  EXPECT_EQ(row.Bits, 264);
}

struct ListCase {
  const char* name;
  std::vector<uint8_t> entry;
  std::size_t rows;
};

// Builds a list entry: a four-byte little-endian count, then records whose ImageName is t0, t1 and
// so on, then filler bytes; the count need not match the records.
std::vector<uint8_t> ListWith(int32_t count, std::size_t records, std::size_t extraBytes = 0) {
  std::vector<uint8_t> out(4);
  WriteInt32LE(out.data(), count);
  for (std::size_t i = 0; i < records; ++i) {
    const auto r = tools::EncodeModListRecord({"a.dir", "b.txd", "t" + std::to_string(i), "e", 8});
    out.insert(out.end(), r.begin(), r.end());
  }
  out.insert(out.end(), extraBytes, 0xAB);
  return out;
}

class ModListEntry : public ::testing::TestWithParam<ListCase> {};

TEST_P(ModListEntry, OnlyCompleteRecordsBecomeRows) {
  ModListTable table(10);
  DecodeModList(GetParam().entry, table);
  EXPECT_EQ(static_cast<std::size_t>(table.RecordCount()), GetParam().rows);
}

// Rows follow the smaller of the count and the complete records present: a count of zero or below
// gives none, and trailing bytes shorter than a record are ignored.
INSTANTIATE_TEST_SUITE_P(
    Driver, ModListEntry,
    ::testing::Values(ListCase{"Empty", {}, 0}, ListCase{"ShortCount", {1, 0}, 0},
                      ListCase{"CountZero", ListWith(0, 2), 0},
                      ListCase{"CountNegative", ListWith(-3, 2), 0},
                      ListCase{"CountMatches", ListWith(3, 3), 3},
                      ListCase{"BytesAfterTheLastRecordIgnored", ListWith(2, 3, 50), 2},
                      ListCase{"CountLargerThanTheEntry", ListWith(2147483647, 2, 100), 2},
                      ListCase{"LastRecordCutShort", ListWith(3, 3, 0), 3}),
    [](const auto& info) { return info.param.name; });

TEST(ModListEntryCut, ARecordCutShortIsDropped) {
  // Removing the last byte cuts the third record, leaving two rows in list order, so row 1 is the
  // record named t1.
  auto entry = ListWith(3, 3);
  entry.resize(entry.size() - 1);
  ModListTable table(10);
  DecodeModList(entry, table);
  ASSERT_EQ(table.RecordCount(), 2);
  EXPECT_EQ(table.Rows()[1].ImageName, "t1");
}

}  // namespace
}  // namespace kestrel
