// Replacing one texture in the open data file, after the name and size
// checks.

#include <algorithm>
#include <array>
#include <exception>

#include "driver/messages.h"
#include "driver/patch_run.h"
#include "modarchive/container.h"
#include "platform/errors.h"
#include "platform/memory_stream.h"
#include "platform/text.h"

namespace kestrel {
namespace {

// Paletted textures carry a 1,024-byte palette between header and size.
constexpr int32_t kPalettedHeaderLength = 1140;
// In either header the last four bytes hold the little-endian size of the texture data that
// follows the header.
constexpr int32_t kPlainHeaderLength = 116;
// The stored name ends at its first zero byte, or after 24 bytes if none comes.
constexpr std::size_t kStoredNameOffset = 32;
constexpr std::size_t kStoredNameLimit = 24;

KESTREL_ERROR_CLASS(ETexturePastEnd);

}  // namespace

// The checks run in a fixed order: table lookup, header read, name, expansion, size. Each failing
// check prints one line and returns its own outcome before the data file is touched.
InjectOutcome PatchRun::InjectTexture(const ModListTableRow& row) {
  const std::string key = row.TXDname + "." + row.ImageName;
  if (!textureTable_.Locate(&TextureTableRow::Kombi, key)) {
    console_.WriteLine(FillPlaceholders(msg::kNotFound, {row.TXDname, row.ImageName}));
    return InjectOutcome::NotFound;
  }
  const int32_t fpos = textureTable_.Current().FPos;

  // Eight-bit textures take the longer paletted header; the buffer is sized for that one so either
  // kind fits.
  const int32_t headerLength = row.Bits == 8 ? kPalettedHeaderLength : kPlainHeaderLength;
  std::array<uint8_t, kPalettedHeaderLength> header{};
  GameFile->Seek(fpos);
  const std::size_t got = GameFile->Read(header.data(), static_cast<std::size_t>(headerLength));
  if (got != static_cast<std::size_t>(headerLength)) {
    // Bytes that were never read must not take part in a check.
    console_.WriteLine(FillPlaceholders(msg::kHeaderCutShort, {row.TXDname, row.ImageName}));
    return InjectOutcome::HeaderCutShort;
  }

  const uint8_t* nameStart = header.data() + kStoredNameOffset;
  const std::string storedName(nameStart, std::find(nameStart, nameStart + kStoredNameLimit, 0));
  const std::string storedLower = AsciiLower(storedName);
  // Names are compared case-insensitively, and the message shows the stored name lowercased.
  if (storedLower != AsciiLower(row.ImageName)) {
    console_.WriteLine(FillPlaceholders(msg::kNamesDiffer, {storedLower, row.ImageName}));
    return InjectOutcome::NamesDiffer;
  }
  // The sum is taken in unsigned arithmetic and covers header plus data. For example, a size field
  // of 4096 with a plain header gives 4212.
  const auto expectedSize = static_cast<int32_t>(
      static_cast<uint32_t>(ReadInt32LE(header.data() + headerLength - 4)) +
      static_cast<uint32_t>(headerLength));

  MemoryStream replacement;
  try {
    // Any exception from the expansion is reported as a compression error, whatever its cause.
    compress_.ExpandEntryToStream(ModFileName, replacement, row.ArcName);
  } catch (const std::exception&) {
    console_.WriteLine(FillPlaceholders(msg::kCompressionError, {row.ImageName}));
    return InjectOutcome::CompressionError;
  }
  // The replacement is written over the header and the data, so it must match their combined
  // length exactly.
  if (replacement.Size() != expectedSize) {
    console_.WriteLine(FillPlaceholders(
        msg::kSizesDiffer, {expectedSize, static_cast<int32_t>(replacement.Size())}));
    return InjectOutcome::SizesDiffer;
  }

  const std::string injecting =
      FillPlaceholders(msg::kInjecting, {AsciiLower(row.TXDname), storedLower});
  // Without the write option nothing is written; the dry run reports what a write would have done.
  if (!options_.write) return DryInject(fpos, expectedSize, replacement.Bytes(), injecting);

  // WritePart leaves the line open so that the OK or error text lands after it.
  console_.WritePart(injecting);
  try {
    // A lying size field must never make the data file grow.
    if (static_cast<int64_t>(fpos) + expectedSize > GameFile->Size()) {
      throw ETexturePastEnd(std::string(msg::kPastEndOfFile));
    }
    GameFile->Seek(fpos);
    replacement.CopyTo(*GameFile);
    console_.WriteLine(msg::kInjectOk);
  } catch (const std::exception& failure) {
    console_.WriteLine(std::string(msg::kInjectError) + failure.what());
    return InjectOutcome::WriteFailed;
  }
  return InjectOutcome::Injected;
}

// Reads the bytes now at the texture's place and compares them with the replacement, telling an
// installed texture apart from one that would change.
InjectOutcome PatchRun::DryInject(int32_t fpos, int32_t expectedSize,
                                  const std::vector<uint8_t>& replacement,
                                  const std::string& injecting) {
  // The line a real run would end with, reached by the same checks, with a
  // read of the bytes in place of the write.
  currentTexture_.clear();
  try {
    if (static_cast<int64_t>(fpos) + expectedSize > GameFile->Size()) {
      throw ETexturePastEnd(std::string(msg::kPastEndOfFile));
    }
    GameFile->Seek(fpos);
    currentTexture_.resize(static_cast<std::size_t>(expectedSize));
    if (GameFile->Read(currentTexture_.data(), currentTexture_.size()) != currentTexture_.size()) {
      throw EStreamReadError("Stream read error");
    }
  } catch (const std::exception& failure) {
    // Clearing leaves no partly read bytes behind after a failure.
    currentTexture_.clear();
    console_.WriteLine(injecting + std::string(msg::kInjectError) + failure.what());
    return InjectOutcome::WriteFailed;
  }
  // Byte-identical content means this replacement is already in place.
  if (currentTexture_ == replacement) {
    console_.WriteLine(injecting + std::string(msg::kInjectOk) + std::string(kAlreadyInstalledNote));
    return InjectOutcome::AlreadyInstalled;
  }
  console_.WriteLine(injecting + std::string(msg::kInjectOk));
  return InjectOutcome::WouldInject;
}

}  // namespace kestrel
