// Replays, through the fuzz targets' own bodies: every saved fuzz finding
// under fuzz/regressions/<target>/, the hand-made hostile samples listed in
// fuzz/regressions/README.md, and a damage sweep over every target's seeds.

#include <gtest/gtest.h>

#include "tests/support/bit_stream.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "codecs/lzh.h"
#include "driver/messages.h"
#include "fuzz/targets/fuzz_targets.h"
#include "modarchive/container.h"
#include "modarchive/methods.h"
#include "platform/bytes.h"
#include "tools/demo_game.h"
#include "tools/game_writer.h"
#include "tools/mod_writer.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using fuzz::FuzzFailure;
using namespace tools;

// Runs a target's body; a broken guarantee becomes a test failure.
std::string Replay(std::string_view target, const std::vector<uint8_t>& bytes) {
  // Looks the target up by name; an unknown name and a FuzzFailure both become a non-fatal test
  // failure with an empty account, while any other exception reaches gtest.
  const fuzz::Target* found = fuzz::FindTarget(target);
  if (found == nullptr) {
    ADD_FAILURE() << "no fuzz target " << target;
    return {};
  }
  try {
    return found->body(bytes);
  } catch (const FuzzFailure& failure) {
    ADD_FAILURE() << target << ": " << failure.what;
    return {};
  }
}

// gtest accepts only letters, digits and underscores in names, so "lzh" + "_" + "a-1.bin" becomes
// "lzh_a_1_bin"; the unsigned cast keeps isalnum defined for bytes above 127.
std::string TestName(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

// ---------------------------------------------------------------------------
// Saved findings

struct Finding {
  std::string target;
  fs::path file;
};

// Each target has one folder under the regressions root; a target with no folder adds nothing, and
// files in folders with other names are never found. Sorting by path keeps test order and names
// the same whatever order the folder listing returns.
std::vector<Finding> SavedFindings() {
  std::vector<Finding> findings;
  const fs::path root = KESTREL_FUZZ_REGRESSIONS_DIR;
  for (const fuzz::Target& target : fuzz::Targets()) {
    const fs::path folder = root / std::string(target.name);
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) findings.push_back({std::string(target.name), entry.path()});
    }
  }
  std::sort(findings.begin(), findings.end(),
            [](const Finding& a, const Finding& b) { return a.file < b.file; });
  return findings;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  // Binary mode keeps every byte; a file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SavedFinding : public ::testing::TestWithParam<Finding> {};

TEST_P(SavedFinding, ReplaysWithEveryGuaranteeKept) {
  const Finding& finding = GetParam();
  // Only the guarantees are checked here; the account is ignored.
  Replay(finding.target, ReadAll(finding.file));
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SavedFinding, ::testing::ValuesIn(SavedFindings()),
                         [](const auto& info) {
                           return TestName(info.param.target + "_" +
                                           info.param.file.filename().string());
                         });
// With no saved findings the list is empty, which gtest would otherwise report as an error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SavedFinding);

// Declared here and defined below the samples, which also use it.
std::string Readme();

TEST(SavedFindings, EveryFileHasItsLineInTheReadme) {
  const std::string text = Readme();
  for (const Finding& finding : SavedFindings()) {
    const std::string entry = finding.target + "/" + finding.file.filename().string();
    // Each finding must appear in backquotes as target/file name.
    EXPECT_NE(text.find("`" + entry + "`"), std::string::npos) << entry << " is not described";
  }
}

// ---------------------------------------------------------------------------
// Test-side writers of exact fields

using testing::BitStream;

// The start of an LH5 block whose code-length code gives the symbols 2
// (a long zero run) and 3 (length 1) one bit each: 0 and 1.
BitStream Lh5BlockWithTwoLengthCodes(uint16_t blockSize) {
  BitStream bits;
  // Block size on 16 bits, then 4 code-length lengths counted on 5 bits: symbols 0 and 1 get none,
  // symbol 2 gets one bit, a 2-bit count skips no further symbols, and symbol 3 gets one bit.
  bits.Put(blockSize, 16).Put(4, 5).Length(0).Length(0).Length(1).Put(0, 2).Length(1);
  return bits;
}

std::vector<uint8_t> Lh5Input(int32_t destsize, const BitStream& bits) {
  // The target reads the destsize header first, then the bit stream.
  std::vector<uint8_t> out = fuzz::EncodeDestsize(destsize);
  out.insert(out.end(), bits.Bytes().begin(), bits.Bytes().end());
  return out;
}

std::vector<uint8_t> WithDestsize(int32_t destsize, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out = fuzz::EncodeDestsize(destsize);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<uint8_t> TablePlan(int tableBits, std::vector<uint8_t> lengths) {
  // The first byte stores the table width less one: TablePlan(8, {1, 1, 1}) gives {7, 1, 1, 1}.
  lengths.insert(lengths.begin(), static_cast<uint8_t>(tableBits - 1));
  return lengths;
}

std::vector<uint8_t> Pixels(std::size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  // Byte i is seed + 7i, wrapping mod 256, so neighbouring bytes always differ.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// A 2 by 2 texture whose image size is chosen freely; its pixels are seeded by the name's length.
Texture Plain(const std::string& name, std::size_t imageSize) {
  Texture t;
  t.name = name;
  t.width = 2;
  t.height = 2;
  t.image = Pixels(imageSize, static_cast<uint8_t>(name.size()));
  return t;
}

ModEntry Entry(const std::string& name, std::vector<uint8_t> data, uint8_t method = kMethodStored) {
  ModEntry e;
  e.name = name;
  e.data = std::move(data);
  e.method = method;
  return e;
}

std::vector<uint8_t> Indexed(bool standalone, const std::vector<uint8_t>& dir,
                             const std::vector<uint8_t>& data) {
  // Leading flag: 1 means the data is a standalone dictionary; 0 puts the directory bytes in as a
  // part ahead of the data.
  std::vector<uint8_t> out = {static_cast<uint8_t>(standalone ? 1 : 0)};
  if (!standalone) fuzz::AppendPart(out, dir);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// With count empty the encoder writes its own count; a given count overrides it, even when it
// disagrees with the textures.
std::vector<uint8_t> OneDictionary(std::vector<Texture> textures, std::optional<int32_t> count = {}) {
  Dictionary d;
  d.textures = std::move(textures);
  d.count = count;
  return EncodeDictionary(d);
}

// A game of one standalone dictionary t.txd and a mod whose list and
// entries are given.
std::vector<uint8_t> Game(const std::vector<uint8_t>& dictionary, const std::vector<ModListRow>& rows,
                          std::vector<ModEntry> entries) {
  ModArchive mod;
  mod.entries.push_back(FileListEntry(rows));
  for (ModEntry& e : entries) mod.entries.push_back(std::move(e));
  const std::vector<fuzz::BundleFile> files = {{"m.GTA3_Mod", WriteModArchive(mod)},
                                               {"t.txd", dictionary}};
  return fuzz::EncodeBundle(files);
}

// ---------------------------------------------------------------------------
// Hand-made hostile samples: one line each in fuzz/regressions/README.md.

struct Hostile {
  std::string name;
  std::string target;
  std::function<std::vector<uint8_t>()> make;
  std::string account;  // the target's account of what the reader did
};

// make runs only when a test calls it, and each expected account is matched as a substring of the
// target's. Among the table plans, {1, ..., 16, 16} sums to exactly 1 under the Kraft rule and is
// built even with a one-bit table, while {1, 1, 1} sums to 1.5 and {0, 1} to 0.5.
std::vector<Hostile> HostileSamples() {
  return {
      {"archive_negative_stored_size", "archive",
       [] {
         ModArchive a;
         a.entries = {Entry("a", {1, 2, 3})};
         // A negative stored size yields an archive read as empty.
         a.entries[0].storedSize = -1;
         return WriteModArchive(a);
       },
       "empty archive"},
      {"archive_name_runs_past_the_end", "archive",
       [] {
         ModArchive a;
         a.entries = {Entry("a", {1, 2, 3})};
         // A name length far past the archive's end also leaves it empty.
         a.entries[0].nameLength = 32767;
         return WriteModArchive(a);
       },
       "empty archive"},
      {"archive_stored_size_past_the_end", "archive",
       [] {
         ModArchive a;
         a.entries = {Entry("a", {1, 2, 3}), Entry("b", {4})};
         // The stored size runs past the data, and entry a is reported with a checksum error.
         a.entries[0].storedSize = 0x7FFFFFFF;
         return WriteModArchive(a);
       },
       "a: EBadChecksum: Bad checksum during expansion -- data may be invalid"},
      {"archive_expanded_size_sum_wraps", "archive",
       [] {
         ModArchive a;
         a.entries = {Entry("a", {1, 2, 3}), Entry("b", {4}), Entry("c", {5})};
         // After b the sum wraps below zero, under TotalSize again.
         a.entries[0].expandedSize = 0x7FFFFFFE;
         // In 32 bits 0x7FFFFFFE + 0x7FFFFFFF = 0xFFFFFFFD, which is -3; every entry is still read
         // at its real size.
         a.entries[1].expandedSize = 0x7FFFFFFF;
         a.totalSize = 0x7FFFFFFF;
         return WriteModArchive(a);
       },
       "a: 3 bytes; b: 1 bytes; c: 1 bytes"},
      {"archive_locked_entry_wrong_key", "archive",
       [] {
         ModArchive a;
         a.entries = {Entry("a", Pixels(50, 1), kMethodLh5)};
         // Lock 2 with a key that does not open it gives the key error.
         a.entries[0].lock = 2;
         a.entries[0].key = 12345;
         return WriteModArchive(a);
       },
       "a: EInvalidKey: File locked -- valid key required"},
      {"rle_lone_marker_at_the_end", "rle", [] { return std::vector<uint8_t>{7, RleMarker}; },
       "expanded 2 bytes"},
      {"rle_run_before_any_byte", "rle", [] { return std::vector<uint8_t>{RleMarker, 255}; },
       "expanded 254 bytes"},
      {"lzh_truncated_stream", "lzh",
       [] {
         const std::vector<uint8_t> whole = LzhEncode(Pixels(3000, 9));
         // Half the encoded stream; since the account is matched as a substring, any count
         // starting with 30 passes.
         return WithDestsize(3000, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
       },
       "expanded 30"},
      {"lzh_negative_destsize", "lzh", [] { return WithDestsize(-5, {0xFF, 0xFF}); },
       "expanded 0 bytes"},
      {"lh5_overfull_character_lengths", "lh5",
       [] {
         BitStream b = Lh5BlockWithTwoLengthCodes(4);
         b.Put(3, 9).Put(1, 1).Put(1, 1).Put(1, 1);  // three codes of one bit
         return Lh5Input(4, b);
       },
       "ELZHBadDecodeTable: Bad decode table in archive!"},
      {"lh5_incomplete_position_code", "lh5",
       [] {
         BitStream b = Lh5BlockWithTwoLengthCodes(4);
         b.Put(2, 9).Put(1, 1).Put(1, 1);   // characters 0 and 1, one bit each
         b.Put(1, 4).Length(1);              // one position code of one bit
         return Lh5Input(4, b);
       },
       "ELZHBadDecodeTable: Bad decode table in archive!"},
      {"lh5_single_symbol_past_the_code", "lh5",
       [] {
         BitStream b;
         b.Put(4, 16).Put(0, 5).Put(31, 5);  // code-length code: only symbol 31 of 19
         return Lh5Input(4, b);
       },
       "ELZHBadDecodeTable: Bad decode table in archive!"},
      {"lh5_length_of_twenty_bits", "lh5",
       [] {
         BitStream b;
         b.Put(4, 16).Put(1, 5).Put(7, 3).Put(0x1FFF, 13);  // 111 and thirteen 1 bits
         return Lh5Input(4, b);
       },
       "ELZHBadDecodeTable: Bad decode table in archive!"},
      {"lh5_zero_run_past_the_last_character", "lh5",
       [] {
         BitStream b = Lh5BlockWithTwoLengthCodes(4);
         b.Put(3, 9).Put(1, 1).Put(1, 1).Put(0, 1).Put(511, 9);  // 0, 1, then 531 zeros
         b.Put(0, 4).Put(0, 4);                                  // position code: only 0
         b.Put(0b0110, 4);                                       // bytes 0, 1, 1, 0
         return Lh5Input(4, b);
       },
       "expanded 4 bytes"},
      {"lh5_block_size_zero_then_zero_bits", "lh5",
       [] {
         BitStream b;
         // Block size 0, and every table given as a single symbol of zero bits, with A as the only
         // character: the account still shows all 70000 bytes.
         b.Put(0, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put('A', 9).Put(0, 4).Put(0, 4);
         return Lh5Input(70000, b);
       },
       "expanded 70000 bytes"},
      {"lh5_table_overfull", "lh5_table", [] { return TablePlan(8, {1, 1, 1}); }, "rejected"},
      {"lh5_table_length_17", "lh5_table", [] { return TablePlan(12, {1, 2, 3, 17}); }, "rejected"},
      {"lh5_table_no_codes", "lh5_table", [] { return TablePlan(8, std::vector<uint8_t>(19, 0)); },
       "rejected"},
      {"lh5_table_one_code_of_one_bit", "lh5_table", [] { return TablePlan(8, {0, 1}); }, "rejected"},
      {"lh5_table_sixteen_deep_one_bit_table", "lh5_table",
       [] { return TablePlan(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}); },
       "built"},
      {"modlist_huge_count", "modlist",
       [] {
         std::vector<uint8_t> list = EncodeModList(std::vector<ModListRow>{{"a.dir", "b.txd", "c", "d", 8}});
         // The count is patched to the largest int32 with one record present, and the account
         // shows 1 row.
         WriteInt32LE(list.data(), 0x7FFFFFFF);
         return list;
       },
       "1 rows"},
      {"modlist_negative_count", "modlist",
       [] {
         std::vector<uint8_t> list = EncodeModList(std::vector<ModListRow>{{"a.dir", "b.txd", "c", "d", 8}});
         // Count -1 gives no rows.
         WriteInt32LE(list.data(), -1);
         return list;
       },
       "0 rows"},
      {"modlist_length_bytes_of_255", "modlist",
       [] {
         std::vector<uint8_t> list = EncodeModList(std::vector<ModListRow>{{"a.dir", "b.txd", "c", "d", 8}});
         // Offsets 4 + 41k are the four length bytes of the first record, after the 4-byte count;
         // each claims more than its 40-byte field.
         for (const std::size_t at : {4, 45, 86, 127}) list[at] = 255;
         return list;
       },
       "1 rows"},
      {"index_huge_texture_count", "index",
       [] { return Indexed(true, {}, OneDictionary({Plain("a", 8)}, 0x7FFFFFFF)); },
       "1 entries, 1 textures"},
      {"index_negative_image_size", "index",
       [] {
         Texture t = Plain("a", 8);
         // A negative image size drops the texture but keeps the entry.
         t.imageSize = -200;
         return Indexed(true, {}, OneDictionary({t}));
       },
       "1 entries, 0 textures"},
      {"index_image_size_past_the_end", "index",
       [] {
         Texture t = Plain("a", 8);
         // An image size past the data's end likewise drops the texture.
         t.imageSize = 0x7FFFFFF0;
         return Indexed(true, {}, OneDictionary({t}));
       },
       "1 entries, 0 textures"},
      {"index_unknown_raster_code", "index",
       [] {
         Texture odd = Plain("odd", 0);
         odd.rasterCode = 0x40118;
         odd.headerOnly = true;
         // The account counts both textures, so reading carries on past the unknown raster code.
         return Indexed(true, {}, OneDictionary({odd, Plain("next", 8)}));
       },
       "1 entries, 2 textures"},
      {"index_start_sector_at_2_gib", "index",
       [] {
         const std::vector<DirectoryEntry> dir = {{1u << 20, 1, "far.txd"}, {0, 1, "near.txd"}};
         std::vector<uint8_t> img = OneDictionary({Plain("a", 8)});
         img.resize(2048);
         // far.txd starts at sector 1 << 20 while the data file is a single 2048-byte block; the
         // account keeps one entry and one texture.
         return Indexed(false, EncodeDirectory(dir), img);
       },
       "1 entries, 1 textures"},
      {"index_directory_cut_mid_entry", "index",
       [] {
         const std::vector<DirectoryEntry> dir = {{0, 1, "a.txd"}, {0, 1, "b.txd"}, {0, 1, "c.txd"}};
         std::vector<uint8_t> bytes = EncodeDirectory(dir);
         // 70 bytes cut the third directory entry; the two whole ones, both at sector 0, each find
         // the one texture.
         bytes.resize(70);
         std::vector<uint8_t> img = OneDictionary({Plain("a", 8)});
         img.resize(2048);
         return Indexed(false, bytes, img);
       },
       "2 entries, 2 textures"},
  };
}

std::string Readme() {
  const std::vector<uint8_t> bytes = ReadAll(fs::path(KESTREL_FUZZ_REGRESSIONS_DIR) / "README.md");
  return {bytes.begin(), bytes.end()};
}

class HostileSample : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileSample, GivesItsAccountWithEveryGuaranteeKept) {
  const Hostile& sample = GetParam();
  const std::string account = Replay(sample.target, sample.make());
  // The target's account must contain the sample's expected text.
  EXPECT_NE(account.find(sample.account), std::string::npos)
      << "account: " << account << "\nexpected in it: " << sample.account;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, HostileSample, ::testing::ValuesIn(HostileSamples()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Hostile whole runs: the message each must give, and game files untouched.

struct HostileRun {
  std::string name;
  std::function<std::vector<uint8_t>()> make;
  std::string line;  // a whole line of the console output, without CR LF
};

// A 16-bit wheel followed by a texture whose pixels hold, where a paletted
// header would keep its image size, the value 5000.
std::vector<uint8_t> WheelThenDecoy() {
  Texture decoy = Plain("decoy", 1200);
  // The wheel starts at 28 and takes 136 bytes; the decoy's pixels start at
  // 164 + 116 = 280, so 28 + 1136 lies 884 bytes into them.
  WriteInt32LE(decoy.image.data() + 884, 5000);
  return OneDictionary({Plain("wheel", 8), decoy});
}

std::vector<HostileRun> HostileRuns() {
  // The exact image bytes of the plain wheel, so a replacement of the right size.
  const std::vector<uint8_t> replacement = TextureImage(Plain("wheel", 8));
  return {
      {"run_bits_misread_past_the_end",
       [] {
         return Game(WheelThenDecoy(), {{"t.txd", "t.txd", "wheel", "w", 8}},
                     {Entry("w", std::vector<uint8_t>(6140, 0x11))});
       },
       "Check OK, Injecting t.txd/wheel  - Error! Texture would run past the end of the data file"},
      {"run_header_cut_short",
       [] {
         // With a 1148-byte entry, the plain wheel is reported as a header cut short.
         return Game(OneDictionary({Plain("wheel", 8)}), {{"t.txd", "t.txd", "wheel", "w", 8}},
                     {Entry("w", std::vector<uint8_t>(1148, 0x11))});
       },
       "--> Skipping: Texture header cut short: t.txd/wheel"},
      {"run_locked_replacement",
       [replacement] {
         ModEntry locked = Entry("w", replacement, kMethodRle);
         // Lock 1 makes the entry fail to expand, which is reported as a compression error.
         locked.lock = 1;
         return Game(OneDictionary({Plain("wheel", 8)}), {{"t.txd", "t.txd", "wheel", "w", 16}},
                     {locked});
       },
       "--> Skipping: Compression error at image wheel"},
      {"run_replacement_one_byte_short",
       [replacement] {
         // The message gives the expected size, then the entry's: 124 and 123.
         return Game(OneDictionary({Plain("wheel", 8)}), {{"t.txd", "t.txd", "wheel", "w", 16}},
                     {Entry("w", std::vector<uint8_t>(replacement.begin(), replacement.end() - 1))});
       },
       "--> Skipping: Sizes do not match: 124/123"},
      {"run_name_past_the_compared_24_bytes",
       [] {
         // Only the first 24 bytes of the name are compared: the message shows that prefix, then
         // the full name.
         const std::string name = "a_texture_name_of_30_bytes_xyz";
         return Game(OneDictionary({Plain(name, 8)}), {{"t.txd", "t.txd", name, "w", 16}},
                     {Entry("w", TextureImage(Plain(name, 8)))});
       },
       "--> Skipping: Names do not match: a_texture_name_of_30_byt/a_texture_name_of_30_bytes_xyz"},
      {"run_archive_is_a_folder",
       [replacement] {
         ModArchive mod;
         // The row's directory name sub exists only as a folder holding t.txd, so it cannot be
         // found.
         mod.entries = {FileListEntry({{"sub", "t.txd", "wheel", "w", 16}}), Entry("w", replacement)};
         const std::vector<fuzz::BundleFile> files = {{"m.GTA3_Mod", WriteModArchive(mod)},
                                                      {"sub/t.txd", OneDictionary({Plain("wheel", 8)})}};
         return fuzz::EncodeBundle(files);
       },
       "Cannot find sub"},
      {"run_data_file_missing",
       [replacement] {
         // g.dir is present but its data file is not, so indexing fails.
         const std::vector<DirectoryEntry> dir = {{0, 1, "t.txd"}};
         ModArchive mod;
         mod.entries = {FileListEntry({{"g.dir", "t.txd", "wheel", "w", 16}}), Entry("w", replacement)};
         const std::vector<fuzz::BundleFile> files = {{"m.GTA3_Mod", WriteModArchive(mod)},
                                                      {"g.dir", EncodeDirectory(dir)}};
         return fuzz::EncodeBundle(files);
       },
       "Error parsing g.dir"},
      {"run_filelist_bad_checksum",
       [] {
         ModArchive mod;
         mod.entries = {FileListEntry({{"t.txd", "t.txd", "wheel", "w", 16}})};
         // A wrong checksum on the RLE-packed list makes the archive itself fail to open.
         mod.entries[0].checksum = 1;
         mod.entries[0].method = kMethodRle;
         const std::vector<fuzz::BundleFile> files = {{"m.GTA3_Mod", WriteModArchive(mod)},
                                                      {"t.txd", OneDictionary({Plain("wheel", 8)})}};
         return fuzz::EncodeBundle(files);
       },
       "Error opening mod-file"},
  };
}

class HostileWholeRun : public ::testing::TestWithParam<HostileRun> {};

TEST_P(HostileWholeRun, ReportsItAndLeavesTheGameFilesAlone) {
  const HostileRun& sample = GetParam();
  fuzz::RunReport report;
  // A FuzzFailure while building or running is a fatal failure here.
  try {
    report = fuzz::WholeRun(sample.make());
  } catch (const FuzzFailure& failure) {
    FAIL() << failure.what;
  }
  ASSERT_TRUE(report.ran);
  // Prefixing a newline lets the line match at the very start; both ends must sit on line breaks,
  // so only whole lines match.
  EXPECT_NE(("\n" + report.output).find("\n" + sample.line + "\r\n"), std::string::npos)
      << "output:\n" << report.output;
  // Every sample must change nothing: no texture written, every file as before, and the run not
  // stopped by an exception.
  EXPECT_EQ(report.injected, 0);
  EXPECT_TRUE(report.filesUnchanged);
  EXPECT_EQ(report.stoppedBy, "");
}

INSTANTIATE_TEST_SUITE_P(Fuzz, HostileWholeRun, ::testing::ValuesIn(HostileRuns()),
                         [](const auto& info) { return info.param.name; });

// The seeds of the whole run must reach the injection, or fuzzing from them
// would never test the one step that writes; one stops just before it.
TEST(WholeRunSeeds, ReachTheWrite) {
  for (const fuzz::Seed& seed : fuzz::SeedsFor("run")) {
    const fuzz::RunReport report = fuzz::WholeRun(seed.bytes);
    EXPECT_TRUE(report.ran) << seed.name;
    // This seed stops at the past-the-end check, before any write.
    if (seed.name == "bits_misread_past_end") {
      EXPECT_NE(report.output.find(std::string(msg::kPastEndOfFile)), std::string::npos);
      EXPECT_TRUE(report.filesUnchanged);
      continue;
    }
    EXPECT_GT(report.injected, 0) << seed.name << ":\n" << report.output;
    EXPECT_FALSE(report.filesUnchanged) << seed.name;
  }
}

// ---------------------------------------------------------------------------
// Damage sweep: every seed cut short at many lengths and with single bytes
// flipped at many positions; every guarantee must hold for each.

class DamageSweep : public ::testing::TestWithParam<std::string_view> {};

TEST_P(DamageSweep, CutAndFlippedSeedsKeepEveryGuarantee) {
  constexpr std::size_t kPoints = 40;
  const std::string_view target = GetParam();
  for (const fuzz::Seed& seed : fuzz::SeedsFor(target)) {
    const std::vector<uint8_t>& bytes = seed.bytes;
    // About kPoints positions per seed: a 1000-byte seed steps by 25 and tries 40 positions, while
    // below 80 bytes every position is tried.
    const std::size_t step = std::max<std::size_t>(1, bytes.size() / kPoints);
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      SCOPED_TRACE(seed.name + " at " + std::to_string(at));
      // The prefix of length at; at 0 this is the empty input.
      Replay(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)));
      std::vector<uint8_t> flipped = bytes;
      // Flips one bit, bit at % 8, so which bit changes varies with the position.
      flipped[at] ^= static_cast<uint8_t>(0x01u << (at % 8));
      Replay(target, flipped);
      // Stops at the first failure, so one broken guarantee is not repeated for every later
      // position.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

std::vector<std::string_view> TargetNames() {
  std::vector<std::string_view> names;
  // One sweep per registered target, named after it.
  for (const fuzz::Target& t : fuzz::Targets()) names.push_back(t.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, DamageSweep, ::testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return std::string(info.param); });

TEST(HostileSamples, EverySampleHasItsLineInTheReadme) {
  const std::string text = Readme();
  // Both sample lists need each name in backquotes in the README.
  for (const Hostile& sample : HostileSamples()) {
    EXPECT_NE(text.find("`" + sample.name + "`"), std::string::npos) << sample.name;
  }
  for (const HostileRun& sample : HostileRuns()) {
    EXPECT_NE(text.find("`" + sample.name + "`"), std::string::npos) << sample.name;
  }
}

}  // namespace
}  // namespace kestrel
