// The mod archive component: the container walk, name matching, and the
// lock, key and checksum rules with their failures.

#include <gtest/gtest.h>

#include <functional>

#include "modarchive/compress.h"
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"
#include "tools/mod_writer.h"

namespace kestrel {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
using tools::ModArchive;
using tools::ModEntry;

// The text's bytes as they are, with no terminating zero.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Defaults to the stored method; every ModEntry field not set here keeps its default.
ModEntry Entry(std::string name, std::string_view data, uint8_t method = kMethodStored) {
  ModEntry e;
  e.name = std::move(name);
  e.data = Bytes(data);
  e.method = method;
  return e;
}

class CompressTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes) {
    // Each call writes a new numbered file (mod0, mod1, and so on), so archives written within one
    // test never overwrite each other.
    const auto path = dir_ / ("mod" + std::to_string(files_++) + ".GTA3_Mod");
    WriteFileBytes(path, bytes);
    return path.string();
  }
  std::string Write(const ModArchive& archive) { return Write(tools::WriteModArchive(archive)); }

  // Expands every entry matching name into one memory stream and returns the collected bytes as a
  // string.
  std::string Expand(const std::string& path, const std::string& name) {
    MemoryStream dest;
    compress_.ExpandEntryToStream(path, dest, name);
    const auto& b = dest.Bytes();
    return {b.begin(), b.end()};
  }

  ScratchDir dir_;
  int files_ = 0;
  TCompress compress_;
};

TEST_F(CompressTest, FilesShorterThanAHeaderAreEmptyArchives) {
  // Random files of 0 to 20 bytes, too short for a header, expand to nothing and raise no error.
  for (std::size_t size = 0; size <= 20; ++size) {
    const std::string path = Write(testing::RandomBytes(size, static_cast<uint32_t>(size)));
    EXPECT_EQ(Expand(path, "filelist"), "") << size;
  }
}

TEST_F(CompressTest, HeaderFailuresAreReportedInOrder) {
  ModArchive good;
  good.entries = {Entry("a", "x")};
  const auto valid = tools::WriteModArchive(good);

  auto badSignature = valid;
  // Corrupts a signature byte; with both the signature and the type field at byte 12 wrong, the
  // signature error is still the one raised.
  badSignature[3] = 'X';
  EXPECT_THROW(Expand(Write(badSignature), "a"), EInvalidHeader);

  auto badBoth = badSignature;
  badBoth[12] = 2;
  EXPECT_THROW(Expand(Write(badBoth), "a"), EInvalidHeader) << "signature is checked first";

  auto badType = valid;
  // A type of 0 fails with its own error, naming the one accepted type in the message.
  badType[12] = 0;
  try {
    Expand(Write(badType), "a");
    FAIL();
  } catch (const EInvalidHeaderArchiveType& e) {
    EXPECT_STREQ(e.what(), "Archive type must be caMulti");
  }

  ModArchive xyz = good;
  xyz.methodId = "XYZ";
  try {
    Expand(Write(xyz), "a");
    FAIL();
  } catch (const EUnrecognizedCompressionMethod& e) {
    EXPECT_STREQ(e.what(), "Unrecognized compression method: \"XYZ\" in header");
  }

  ModArchive lower = good;
  lower.methodId = "lzh";
  // Method IDs compare case-sensitively, so "lzh" is not recognized.
  EXPECT_THROW(Expand(Write(lower), "a"), EUnrecognizedCompressionMethod) << "IDs are exact";
}

TEST_F(CompressTest, RecognizeHandlerAcceptsAnUnknownMethodId) {
  ModArchive archive;
  archive.methodId = "XYZ";
  archive.entries = {Entry("a", "payload")};
  std::string asked;
  // OnRecognize is asked about the unknown ID and can accept it by setting recognized; expansion
  // then goes ahead.
  compress_.OnRecognize = [&](const std::string& id, bool& recognized) {
    asked = id;
    recognized = true;
  };
  EXPECT_EQ(Expand(Write(archive), "a"), "payload");
  EXPECT_EQ(asked, "XYZ");
}

TEST_F(CompressTest, MissingFileAndFolderFailToOpen) {
  EXPECT_THROW(Expand((dir_ / "absent.GTA3_Mod").string(), "a"), EFileOpenError);
  // A folder given as the archive path fails the same way a missing file does.
  EXPECT_THROW(Expand(dir_.Path().string(), "a"), EFileOpenError);
}

struct WalkCase {
  const char* name;
  std::function<ModArchive()> archive;
  std::string request;
  std::string expected;
};

class ContainerWalk : public CompressTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ContainerWalk, FindsWhatTheWalkReaches) {
  EXPECT_EQ(Expand(Write(GetParam().archive()), GetParam().request), GetParam().expected);
}

// total sets the header's total size; nullopt leaves it to the writer.
ModArchive Archive(std::vector<ModEntry> entries, std::optional<int32_t> total = std::nullopt) {
  ModArchive a;
  a.entries = std::move(entries);
  a.totalSize = total;
  return a;
}

// From the cases, the total size bounds the walk: once a's two data bytes are counted, a total of
// 2 stops before b while 3 still reaches it, and 0 hides even the first entry. Matching folds only
// ASCII case, appends all matches in order, and any negative or truncated field ends the walk
// without error.
INSTANTIATE_TEST_SUITE_P(
    Compress, ContainerWalk,
    ::testing::Values(
        WalkCase{"HeaderOnlyArchive", [] { return Archive({}, 0); }, "a", ""},
        WalkCase{"TotalSizeZeroHidesEveryEntry", [] { return Archive({Entry("a", "x")}, 0); },
                 "a", ""},
        WalkCase{"TotalSizeBoundsTheWalk",
                 [] { return Archive({Entry("a", "12"), Entry("b", "34")}, 2); }, "b", ""},
        WalkCase{"EntryBeforeTheBoundIsVisited",
                 [] { return Archive({Entry("a", "12"), Entry("b", "34")}, 3); }, "b", "34"},
        WalkCase{"EmptyEntriesAfterTheBoundAreHidden",
                 [] { return Archive({Entry("a", "12"), Entry("z", "")}, 2); }, "z", ""},
        WalkCase{"EmptyEntriesBeforeTheBoundAreVisited",
                 [] {
                   // An empty entry before the bound adds no bytes, so the walk goes on to a; its
                   // checksum is 0 to match its empty data.
                   auto a = Archive({Entry("z", ""), Entry("a", "12")}, 2);
                   a.entries[0].checksum = 0;
                   a.entries[0].data.clear();
                   return a;
                 },
                 "a", "12"},
        WalkCase{"EmptyName", [] { return Archive({Entry("a", "1"), Entry("", "blank")}); },
                 "", "blank"},
        WalkCase{"DuplicateNamesAppendInOrder",
                 [] { return Archive({Entry("T", "one"), Entry("x", "-"), Entry("t", "two")}); },
                 "t", "onetwo"},
        WalkCase{"NamesFoldAsciiCase", [] { return Archive({Entry("filelist", "list")}); },
                 "FileLIST", "list"},
        WalkCase{"NonAsciiLettersCompareExactly",
                 [] { return Archive({Entry("\xC9t\xC9", "accent")}); }, "\xE9t\xE9", ""},
        WalkCase{"DifferentLengthsNeverMatch", [] { return Archive({Entry("abc", "x")}); },
                 "abcd", ""},
        WalkCase{"EntriesUseTheirOwnMethod",
                 [] {
                   auto a = Archive({Entry("r", "aaaaaaaaaa", kMethodRle)});
                   a.methodId = "NON";
                   return a;
                 },
                 "r", "aaaaaaaaaa"},
        WalkCase{"StoredSizePastTheEndEndsTheWalkQuietly",
                 [] {
                   auto a = Archive({Entry("a", "1"), Entry("b", "2")});
                   // A stored size past the end of the file stops the walk quietly, so b is never
                   // reached.
                   a.entries[0].storedSize = 1 << 30;
                   return a;
                 },
                 "b", ""},
        WalkCase{"NegativeStoredSizeEndsTheWalk",
                 [] {
                   auto a = Archive({Entry("a", "1"), Entry("b", "2")});
                   a.entries[0].storedSize = -1;
                   return a;
                 },
                 "b", ""},
        WalkCase{"NegativeExpandedSizeEndsTheWalk",
                 [] {
                   auto a = Archive({Entry("a", "1"), Entry("b", "2")}, 100);
                   // A negative expanded size stops the walk before the entry it belongs to, so
                   // even a gives nothing despite matching.
                   a.entries[0].expandedSize = -5;
                   return a;
                 },
                 "a", ""},
        WalkCase{"NegativeNameLengthEndsTheWalk",
                 [] {
                   auto a = Archive({Entry("a", "1"), Entry("b", "2")});
                   a.entries[0].nameLength = -1;
                   return a;
                 },
                 "b", ""},
        WalkCase{"NameCutShortEndsTheWalk",
                 [] {
                   auto a = Archive({Entry("a", "")});
                   // A name length running past the end of the file ends the walk, so the entry is
                   // never matched.
                   a.entries[0].nameLength = 50;
                   return a;
                 },
                 "a", ""}),
    [](const auto& info) { return info.param.name; });

// The hollow entry's stored bytes are another encoded "t" entry holding "WRONG". Custom and
// unknown method 7 have no decoder here, so getting "RIGHT" alone shows the next header is read
// after skipping the stored bytes, not from inside them.
TEST_F(CompressTest, NextHeaderIsReadAfterTheEntryDataEvenWhenNothingDecodedIt) {
  // The first "t" has no decoder, and its data looks like another entry.
  ModArchive inner = Archive({Entry("t", "WRONG")});
  auto innerBytes = tools::WriteModArchive(inner);
  // Cutting the archive header off leaves just the bytes of one encoded entry.
  innerBytes.erase(innerBytes.begin(), innerBytes.begin() + kArchiveHeaderSize);
  for (const uint8_t method : {uint8_t{kMethodCustom}, uint8_t{7}}) {
    ModEntry hollow = Entry("t", "");
    hollow.method = method;
    hollow.stored = innerBytes;
    // A checksum of 0 is what an entry with no decoder must carry to be accepted, per the custom
    // and unknown cases below.
    hollow.checksum = 0;
    EXPECT_EQ(Expand(Write(Archive({hollow, Entry("t", "RIGHT")}, 1000)), "t"), "RIGHT")
        << "method " << int{method};
  }
}

struct LockCase {
  const char* name;
  int32_t key;
  int32_t lock;
  uint8_t method;
  std::optional<int32_t> checksum;  // unset: the plain byte sum
  const char* expectFailure;        // nullptr: accepted
};

class LockKeyChecksum : public CompressTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockKeyChecksum, DecidesAsTheRulesSay) {
  const LockCase& c = GetParam();
  ModEntry e = Entry("e", "some data", c.method);
  // Custom and unknown methods (above 4) get raw stored bytes, since nothing here encodes for
  // them.
  if (c.method == kMethodCustom || c.method > 4) e.stored = Bytes("raw");
  e.lock = c.lock;
  e.key = c.key;
  e.checksum = c.checksum;
  compress_.Key = c.key;
  const std::string path = Write(Archive({e}));
  if (c.expectFailure == nullptr) {
    EXPECT_NO_THROW(Expand(path, "e"));
    return;
  }
  try {
    Expand(path, "e");
    FAIL() << "accepted";
  } catch (const KestrelError& failure) {
    // The failure is identified by its class name string, so one catch covers every expected error
    // type.
    EXPECT_EQ(failure.ClassName(), c.expectFailure);
  }
}

constexpr int32_t K = 0x01020304;
// The plain byte sum of the test data, used to build the sum-plus-key checksums.
const int32_t kSum = static_cast<int32_t>(ByteSum(Bytes("some data")));

// Per the cases: an unlocked stored entry accepts the sum or 0, while RLE rejects 0. Lock 1 or 2
// with no key fails as EInvalidKey; with a key, the plain sum or the sum plus the key passes, and
// a wrong sum fails as EInvalidKey. Without a handler, custom and unknown method 9 accept only 0,
// or the key itself when locked.
INSTANTIATE_TEST_SUITE_P(
    Compress, LockKeyChecksum,
    ::testing::Values(
        LockCase{"PlainSum", 0, 0, kMethodStored, std::nullopt, nullptr},
        LockCase{"StoredWithZeroChecksum", 0, 0, kMethodStored, 0, nullptr},
        LockCase{"StoredWithWrongChecksum", 0, 0, kMethodStored, 5, "EBadChecksum"},
        LockCase{"RleWithZeroChecksum", 0, 0, kMethodRle, 0, "EBadChecksum"},
        LockCase{"LockedWithoutKey", 0, 1, kMethodStored, std::nullopt, "EInvalidKey"},
        LockCase{"ScrambledWithoutKey", 0, 2, kMethodStored, std::nullopt, "EInvalidKey"},
        LockCase{"LockedPlainSum", K, 1, kMethodStored, std::nullopt, nullptr},
        LockCase{"LockedSumPlusKey", K, 1, kMethodStored, kSum + K, nullptr},
        LockCase{"LockedWrongSum", K, 1, kMethodRle, 5, "EInvalidKey"},
        LockCase{"ScrambledSumPlusKey", K, 2, kMethodRle, kSum + K, nullptr},
        LockCase{"CustomWithoutHandlerZero", 0, 0, kMethodCustom, 0, nullptr},
        LockCase{"CustomWithoutHandlerNonZero", 0, 0, kMethodCustom, 5, "EBadChecksum"},
        LockCase{"CustomLockedChecksumIsKey", K, 1, kMethodCustom, K, nullptr},
        LockCase{"CustomLockedOtherChecksum", K, 1, kMethodCustom, 7, "EInvalidKey"},
        LockCase{"UnknownMethodZero", 0, 0, 9, 0, nullptr},
        LockCase{"UnknownMethodNonZero", 0, 0, 9, 1, "EBadChecksum"}),
    [](const auto& info) { return info.param.name; });

// Lock 2 scrambles the stored bytes; with the matching key set on the component, expansion gives
// back the plain text.
TEST_F(CompressTest, ScrambledEntriesExpandWithTheKey) {
  ModEntry e = Entry("e", "secret texture bytes", kMethodRle);
  e.lock = 2;
  e.key = K;
  compress_.Key = K;
  EXPECT_EQ(Expand(Write(Archive({e})), "e"), "secret texture bytes");
}

// A locked entry whose name is not requested is skipped, so a missing key does no harm.
TEST_F(CompressTest, UnmatchedLockedEntryIsSkippedWithoutKey) {
  ModEntry locked = Entry("locked", "x");
  locked.lock = 1;
  EXPECT_EQ(Expand(Write(Archive({locked, Entry("open", "fine")})), "open"), "fine");
}

// The checksum failure comes after the bad entry's bytes are written, so dest keeps "firstsecond"
// and the third entry is never reached.
TEST_F(CompressTest, BadChecksumLeavesTheExpandedBytesAndEarlierEntries) {
  ModEntry bad = Entry("e", "second");
  bad.checksum = 1;
  const std::string path = Write(Archive({Entry("e", "first"), bad, Entry("e", "third")}));
  MemoryStream dest;
  EXPECT_THROW(compress_.ExpandEntryToStream(path, dest, "e"), EBadChecksum);
  const auto& b = dest.Bytes();
  EXPECT_EQ(std::string(b.begin(), b.end()), "firstsecond");
}

TEST_F(CompressTest, CustomHandlerSeesTheStoredBytesAndTheArchiveMethodId) {
  ModArchive archive = Archive({Entry("c", "")});
  archive.methodId = "LH5";
  archive.entries[0].method = kMethodCustom;
  archive.entries[0].stored = Bytes("abc");
  archive.entries[0].expandedSize = 6;
  archive.entries[0].checksum = static_cast<int32_t>(ByteSum(Bytes("aabbcc")));
  // The handler gets the stored size, the expanded size and the archive's method ID, reads the
  // source and writes dest itself, and reports the checksum that is then checked against the
  // entry's.
  compress_.OnExpand = [](Stream& dest, Stream& source, int32_t sourceSize, int32_t destSize,
                          const std::string& id, int32_t& checksum) {
    EXPECT_EQ(sourceSize, 3);
    EXPECT_EQ(destSize, 6);
    EXPECT_EQ(id, "LH5");
    std::string in(3, '\0');
    ASSERT_EQ(source.Read(in.data(), 3), 3u);
    std::string out;
    for (char ch : in) out += std::string(2, ch);
    dest.Write(out.data(), out.size());
    checksum = static_cast<int32_t>(ByteSum(Bytes(out)));
  };
  EXPECT_EQ(Expand(Write(archive), "c"), "aabbcc");
}

}  // namespace
}  // namespace kestrel
