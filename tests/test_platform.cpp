// Our own platform layer: file sharing and access rules, memory streams,
// the console's line ends, and Windows names on a case-sensitive system.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/text.h"
#include "tests/support/test_support.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Holds a lock on a file through a descriptor of its own, as another
// process would.
class ForeignLock {
 public:
  // Takes its own descriptor, and flock locks belong to the open file description, so this lock
  // conflicts with the stream's open just as another process's lock would; LOCK_NB makes a failed
  // lock return at once instead of hanging the test.
  ForeignLock(const fs::path& path, int how) : fd_(::open(path.c_str(), O_RDONLY)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, how | LOCK_NB), 0);
  }
  // Closing the descriptor drops the lock, so the lock lasts exactly as long as the object.
  ~ForeignLock() { ::close(fd_); }

 private:
  int fd_;
};

// Returns the EFileOpenError message, or an empty string when the open succeeds; in that case the
// stream closes as the try block ends, so it holds no lock afterwards.
std::string OpenFailure(const fs::path& path, FileMode mode) {
  try {
    FileStream f(path.string(), mode);
  } catch (const EFileOpenError& e) {
    return e.what();
  }
  return "";
}

TEST(FileStream, OpensOnlyExistingRegularFiles) {
  ScratchDir dir;
  const auto missing = dir / "missing.img";
  // Each mode must refuse a missing file with a message naming the path and the system's
  // missing-file text, and must create nothing.
  for (FileMode mode : {FileMode::ReadShared, FileMode::ReadAlone, FileMode::ReadWriteAlone}) {
    const std::string message = OpenFailure(missing, mode);
    EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(missing)) << "an open must never create a file";
    EXPECT_NE(OpenFailure(dir.Path(), mode), "") << "a folder is no file";
  }
}

TEST(FileStream, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
  ScratchDir dir;
  const auto path = dir / "gta3.dir";
  WriteFileBytes(path, {1, 2, 3});
  // No write bit is left for anyone. Root could still open such a file for writing through
  // open(2), so the refusal expected here holds under root only if the stream checks these bits
  // itself.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_NE(OpenFailure(path, FileMode::ReadWriteAlone), "");
  EXPECT_EQ(OpenFailure(path, FileMode::ReadShared), "");
}

struct ShareCase {
  const char* name;
  int foreignLock;
  FileMode mode;
  bool opens;
};

class Sharing : public ::testing::TestWithParam<ShareCase> {};

TEST_P(Sharing, AFileHeldElsewhereCannotBeOpenedAgainstItsShareMode) {
  ScratchDir dir;
  const auto path = dir / "gta3.img";
  WriteFileBytes(path, {1});
  ForeignLock lock(path, GetParam().foreignLock);
  EXPECT_EQ(OpenFailure(path, GetParam().mode).empty(), GetParam().opens);
}

// Only shared readers coexist: a shared lock held elsewhere stops both alone modes, and an
// exclusive lock stops even a shared reader.
INSTANTIATE_TEST_SUITE_P(
    Platform, Sharing,
    ::testing::Values(ShareCase{"ReadersShare", LOCK_SH, FileMode::ReadShared, true},
                      ShareCase{"WriterWaitsForReaders", LOCK_SH, FileMode::ReadWriteAlone, false},
                      ShareCase{"ExclusiveReaderWaits", LOCK_SH, FileMode::ReadAlone, false},
                      ShareCase{"ReaderWaitsForWriter", LOCK_EX, FileMode::ReadShared, false}),
    [](const auto& info) { return info.param.name; });

TEST(FileStream, ShortReadsAndInPlaceWrites) {
  ScratchDir dir;
  const auto path = dir / "data.img";
  WriteFileBytes(path, {0, 1, 2, 3, 4, 5});
  {
    FileStream f(path.string(), FileMode::ReadWriteAlone);
    EXPECT_EQ(f.Size(), 6);
    f.Seek(4);
    std::array<uint8_t, 8> buffer{};
    // Eight bytes asked at position 4 of a 6-byte file return only the 2 left, and the position
    // stops at the end.
    EXPECT_EQ(f.Read(buffer.data(), buffer.size()), 2u);
    EXPECT_EQ(f.Position(), 6);
    // Seeking past the end is allowed, and reading there gives 0 bytes, not an error.
    f.Seek(100);
    EXPECT_EQ(f.Read(buffer.data(), 1), 0u);
    f.Seek(1);
    const uint8_t patch[] = {9, 9};
    f.Write(patch, 2);
    EXPECT_EQ(f.Position(), 3);
  }
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{0, 9, 9, 3, 4, 5}));
}

TEST(FileStream, WriteToAReadOnlyOpenRaisesStreamWriteError) {
  ScratchDir dir;
  const auto path = dir / "data.img";
  WriteFileBytes(path, {0});
  FileStream f(path.string(), FileMode::ReadShared);
  const uint8_t b = 1;
  try {
    f.Write(&b, 1);
    FAIL();
  } catch (const EStreamWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(MemoryStream, GrowsReadsAndCopiesWhole) {
  MemoryStream m;
  m.Write("abcdef", 6);
  m.Seek(2);
  m.Write("XY", 2);
  m.Seek(0);
  char buffer[10] = {};
  EXPECT_EQ(m.Read(buffer, 10), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abXYef");
  MemoryStream target;
  target.Write("__", 2);
  // The source sits at its end after the read, yet all six bytes are copied, and they follow
  // target's "__" because target's position is 2.
  m.CopyTo(target);
  EXPECT_EQ(std::string(target.Bytes().begin(), target.Bytes().end()), "__abXYef");
}

TEST(Console, EveryLineEndsInCrLfAndPartsStayOpen) {
  std::ostringstream out;
  Console console(out);
  // WriteLine always ends with CR LF, while WritePart adds none, so the next WriteLine continues
  // its line; hence the two spaces in the expected text.
  console.WriteLine("first");
  console.WritePart("Check OK, Injecting a/b ");
  console.WriteLine(" - OK!");
  EXPECT_EQ(out.str(), "first\r\nCheck OK, Injecting a/b  - OK!\r\n");
}

TEST(Text, LoweringTouchesOnlyAsciiLetters) {
  // Bytes above 0x7F stay unchanged, and '@' and '[' lie just before 'A' and just after 'Z', so
  // they catch an off-by-one letter range.
  EXPECT_EQ(AsciiLower("ABC xyz \xC9\xE9 [Z]@"), "abc xyz \xC9\xE9 [z]@");
  EXPECT_EQ(CompareTextIgnoreCase("GTA3.dir", "gta3.DIR"), 0);
  // Raw bytes put 'B' before 'a', so a negative result shows both sides are folded first; an empty
  // text sorts before any other, and when two texts match over the shorter length, the longer is
  // greater.
  EXPECT_LT(CompareTextIgnoreCase("a", "B"), 0);
  EXPECT_LT(CompareTextIgnoreCase("", "a"), 0);
  EXPECT_GT(CompareTextIgnoreCase("b_", "B"), 0);
}

TEST(Program, FailureReportNamesTheClassAndMessage) {
  EXPECT_EQ(DescribeFailure(EStreamWriteError("Stream write error")),
            "Exception EStreamWriteError: Stream write error");
}

struct PathCase {
  const char* name;
  std::string asked;
  std::string found;  // relative to the scratch folder
};

class WindowsNames : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsNames, ResolveLikeWindowsWould) {
  ScratchDir dir;
  for (const char* file : {"models/gta3.dir", "models/gta3.img", "models/GTA3.IMG",
                           "Data/Menu.TXD", "Data/menu.txd.bak", "txd/a b/Pic.txd"}) {
    WriteFileBytes(dir / file, {0});
  }
  const std::string prefix = dir.Path().string() + "/";
  EXPECT_EQ(ResolveGamePath(prefix + GetParam().asked), prefix + GetParam().found);
}

// After backslashes become slashes, each part is matched against its folder's entries ignoring
// case. An exact spelling wins; otherwise the first match in byte order is taken, and uppercase
// sorts before lowercase, so Gta3.img finds GTA3.IMG. A missing last part keeps its asked
// spelling, while the folders before it are still resolved.
INSTANTIATE_TEST_SUITE_P(
    Platform, WindowsNames,
    ::testing::Values(
        PathCase{"ExactSpelling", "models/gta3.dir", "models/gta3.dir"},
        PathCase{"Backslashes", "models\\gta3.dir", "models/gta3.dir"},
        PathCase{"UpperCaseFolderAndFile", "MODELS\\GTA3.DIR", "models/gta3.dir"},
        PathCase{"ExactMatchWinsOverVariants", "models\\GTA3.IMG", "models/GTA3.IMG"},
        PathCase{"FirstVariantInByteOrder", "models\\Gta3.img", "models/GTA3.IMG"},
        PathCase{"SpacesInNames", "TXD\\A B\\pic.TXD", "txd/a b/Pic.txd"},
        PathCase{"MissingFileKeepsItsSpelling", "DATA\\Absent.txd", "Data/Absent.txd"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrel
