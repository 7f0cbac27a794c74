/*
 * Test helpers for the fuzz targets. They raise FuzzFailure for failed checks, run one decoder
 * over stored bytes and collect its output, checksum and error text, and create scratch folders
 * and snapshot their contents. Expand sets up the codec state with BeginCodecRun, runs the chosen
 * decoder, then finishes with FinishCodecRun. Its input comes either from one memory stream
 * holding every byte or from a TrickleStream that hands the same bytes out in small uneven pieces.
 * ScratchFolder and CurrentDirectory undo their effect when destroyed.
 */
#include "fuzz/targets/support.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "codecs/lh5.h"
#include "codecs/lzh.h"
#include "modarchive/codec_io.h"
#include "modarchive/methods.h"
#include "platform/errors.h"
#include "platform/memory_stream.h"

namespace kestrel::fuzz {

namespace fs = std::filesystem;

void Fail(const std::string& what) { throw FuzzFailure{what}; }

// Positions past the end are accepted; Read then returns 0.
void TrickleStream::Seek(int64_t position) {
  if (position < 0) throw EStreamReadError("Stream seek error");
  position_ = position;
}

std::size_t TrickleStream::Read(void* buffer, std::size_t count) {
  static constexpr std::array<std::size_t, 7> kPieces = {1, 2, 3, 5, 8, 13, 7};
  // The end check comes before turn_ advances, so reads at the end leave the sequence of piece
  // sizes unchanged.
  if (position_ >= Size()) return 0;
  const std::size_t available = bytes_.size() - static_cast<std::size_t>(position_);
  // The size is the smallest of the request, the bytes left and the piece size for this turn. For
  // example, on turn 3 with count 4 and 10 bytes left: min(4, 10, 5) = 4.
  const std::size_t n = std::min({count, available, kPieces[turn_++ % kPieces.size()]});
  if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

void TrickleStream::Write(const void*, std::size_t) {
  throw EStreamWriteError(kStreamWriteErrorMessage);
}

Expansion Expand(TCompThreadSafety& state, Codec codec, std::span<const uint8_t> stored,
                 int32_t destsize, bool trickle) {
  MemoryStream whole(std::vector<uint8_t>(stored.begin(), stored.end()));
  // The span is not copied, so stored must outlive pieces; both streams live only inside this
  // call.
  TrickleStream pieces(stored);
  Stream& source = trickle ? static_cast<Stream&>(pieces) : static_cast<Stream&>(whole);
  MemoryStream dest;
  Expansion result;
  {
    // The guard's scope ends before TakeBytes, so the buffers are freed first. On failure, output
    // still in OutBuffer is never flushed, and checksum stays 0.
    CodecRunGuard guard(state);
    // Uses no key and no progress callback, and keeps the default output allowance.
    BeginCodecRun(state, source, dest, static_cast<int32_t>(stored.size()), false, 0, {});
    try {
      switch (codec) {
        case Codec::Stored: StoredExpand(state); break;
        case Codec::Rle: RleExpand(state); break;
        case Codec::Lzh: LzhExpand(state, destsize); break;
        case Codec::Lh5: Lh5Expand(state, destsize); break;
      }
      result.checksum = FinishCodecRun(state);
    } catch (const KestrelError& failure) {
      result.failure = std::string(failure.ClassName()) + ": " + failure.what();
    }
  }
  result.bytes = dest.TakeBytes();
  return result;
}

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR falls back to /tmp too.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kfz-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so path_ is copied from pattern only after the call.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

// previous_ is captured in the initializer, before the directory changes.
CurrentDirectory::CurrentDirectory(const fs::path& folder) : previous_(fs::current_path()) {
  fs::current_path(folder);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check after the write catches both a failed open and a failed write.
  if (!out) Fail("cannot write " + path.string());
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  // istreambuf_iterator copies every byte unformatted, whitespace included.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // generic_string uses forward slashes, so keys compare the same on every platform.
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_regular_file()) {
      files[name] = ReadBytes(entry.path());
    } else if (!entry.is_directory()) {
      files[name] = {};  // anything else shows up as a change of the set
    }
  }
  return files;
}

}  // namespace kestrel::fuzz
