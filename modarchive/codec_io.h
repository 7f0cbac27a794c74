#pragma once
// The codec state of one archive component and the two byte operations that
// every decoder reads and writes through. Input and output are buffered in
// 8192-byte blocks; GetByte and PutByte do one pointer test per byte and
// leave refills, flushes, progress, key unscrambling and summing to the
// once-per-block slow paths.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "codecs/lh5_workspace.h"
#include "codecs/lzh_workspace.h"
#include "platform/stream.h"

namespace kestrel {

inline constexpr int32_t kCodecBlockSize = 8192;

// Progress report: receives a percentage, may set it to -1 to cancel.
using TShowProgressEvent = std::function<void(int32_t& PercentageDone)>;

struct TCompThreadSafety {
  bool EndOfInput = false;

  // Unscrambled as a whole when filled, so a decoder may read ahead in it
  // directly and see what GetByte would hand out.
  std::unique_ptr<uint8_t[]> InBuffer;
  std::unique_ptr<uint8_t[]> OutBuffer;
  const uint8_t* InEnd = nullptr;  // one past the last valid input byte
  const uint8_t* InPos = nullptr;  // next input byte to hand out
  uint8_t* OutEnd = nullptr;       // OutBuffer + 8192
  uint8_t* OutPos = nullptr;       // next free output byte
  // Where PutByte must leave its fast path: the buffer end, or earlier when
  // the output allowance runs out inside this buffer.
  uint8_t* OutStop = nullptr;

  Stream* InStream = nullptr;
  Stream* OutStream = nullptr;

  uint8_t PrevByte = 0;   // run-length decoder state
  int32_t RunCount = 0;   // run-length decoder state
  uint32_t OutSum = 0;    // byte sum of every block flushed so far
  int32_t InRemaining = 0;
  int32_t ChunkSize = kCodecBlockSize;
  int32_t InDone = 0;
  bool ScrambleIn = false;
  std::array<uint8_t, 4> KeyBytes{};
  int16_t KeyIndex = 0;
  // Bytes PutByte may still accept, counted from the start of OutBuffer.
  int32_t OutLimit = 0;
  TShowProgressEvent Progress;

  // Decoder working memory, allocated for one expansion only.
  std::unique_ptr<LzhWorkspace> Lzh;
  std::unique_ptr<Lh5Workspace> Lh5;
};

// Sets up the byte I/O for one entry whose stored bytes start at the
// source's position. Allocates both buffers.
void BeginCodecRun(TCompThreadSafety& state, Stream& source, Stream& dest, int32_t storedSize,
                   bool scramble, int32_t key, TShowProgressEvent progress,
                   int32_t outLimit = 2147483647);

// Writes what is left in the output buffer and returns the checksum of
// everything put during the run.
uint32_t FinishCodecRun(TCompThreadSafety& state);

// Frees the buffers; safe to call on every way out.
void EndCodecRun(TCompThreadSafety& state) noexcept;

// Slow paths, once per block.
uint8_t RefillInput(TCompThreadSafety& state);
void FlushAndPut(TCompThreadSafety& state, uint8_t b);

int32_t PercentOf(int32_t done, int32_t total);

inline uint8_t ScrambleByte(TCompThreadSafety& state, uint8_t b) {
  const uint8_t out = b ^ state.KeyBytes[static_cast<std::size_t>(state.KeyIndex)];
  state.KeyIndex = static_cast<int16_t>((state.KeyIndex + 1) & 3);
  return out;
}

// Next stored byte of the entry; after the call EndOfInput tells whether it
// is real input or a 0 given because the input has ended.
inline uint8_t GetByte(TCompThreadSafety& state) {
  if (state.InPos == state.InEnd) [[unlikely]] return RefillInput(state);
  return *state.InPos++;
}

inline void PutByte(TCompThreadSafety& state, uint8_t b) {
  if (state.OutPos == state.OutStop) [[unlikely]] {
    FlushAndPut(state, b);
    return;
  }
  *state.OutPos++ = b;
}

// RAII guard around BeginCodecRun/EndCodecRun.
class CodecRunGuard {
 public:
  explicit CodecRunGuard(TCompThreadSafety& state) : state_(state) {}
  ~CodecRunGuard() { EndCodecRun(state_); }
  CodecRunGuard(const CodecRunGuard&) = delete;
  CodecRunGuard& operator=(const CodecRunGuard&) = delete;

 private:
  TCompThreadSafety& state_;
};

}  // namespace kestrel
