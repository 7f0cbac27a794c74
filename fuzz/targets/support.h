#pragma once
// Helpers shared by the target bodies: checks that raise FuzzFailure, one
// codec run over bytes, streams that hand out input in small pieces, and
// scratch folders.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "platform/stream.h"

namespace kestrel {
struct TCompThreadSafety;
}

namespace kestrel::fuzz {

[[noreturn]] void Fail(const std::string& what);
inline void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// A read-only stream whose reads return at most a few bytes each (1, 2, 3,
// 5, 8, 13, 7 in turn), so that every block boundary of the codec input
// falls somewhere else than with a whole-buffer read.
class TrickleStream final : public Stream {
 public:
  explicit TrickleStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void Seek(int64_t position) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;

 private:
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
  std::size_t turn_ = 0;
};

enum class Codec { Stored, Rle, Lzh, Lh5 };

struct Expansion {
  std::vector<uint8_t> bytes;  // everything written, also before a failure
  uint32_t checksum = 0;
  std::string failure;         // "<class>: <message>", empty when none
  bool operator==(const Expansion&) const = default;
};

// One codec run as the archive component makes it, over the stored bytes.
Expansion Expand(TCompThreadSafety& state, Codec codec, std::span<const uint8_t> stored,
                 int32_t destsize, bool trickle);

// Most bytes a decoder may produce past Destsize: the rest of a last match.
inline constexpr int64_t kLzhOverrun = 59;
inline constexpr int64_t kLh5Overrun = 255;

// Entries of LZH or LH5 with a larger expanded size are not expanded by the
// targets: both decoders run on as zero bits to the size the header asks,
// which would make memory and time, not the reader, the subject.
inline constexpr int32_t kMaxExpandedSize = 1 << 18;

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes folder the current directory until destroyed.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& folder);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// Every regular file below folder, by its path relative to folder.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path& folder);

}  // namespace kestrel::fuzz
