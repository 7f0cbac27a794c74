/*
 * Buffered byte input and output for one decoder run. BeginCodecRun allocates the two 8192-byte
 * blocks and resets every counter. GetByte and PutByte fall through to RefillInput and FlushAndPut
 * only when a block is used up. These slow paths unscramble input, report progress, sum and write
 * output, and enforce the output allowance. FinishCodecRun must run while the buffers still exist,
 * so before EndCodecRun; EndCodecRun frees the buffers and decoder workspaces.
 */
#include "modarchive/codec_io.h"

#include <algorithm>
#include <thread>

#include "modarchive/compress_errors.h"

namespace kestrel {
namespace {

uint32_t SumBytes(const uint8_t* begin, const uint8_t* end) {
  uint32_t sum = 0;
  // The sum wraps modulo 2^32.
  for (const uint8_t* p = begin; p != end; ++p) sum += *p;
  return sum;
}

void SetOutStop(TCompThreadSafety& state) {
  // The room is clamped to [0, 8192]. With OutLimit 3000, OutStop sits 3000 bytes in; a negative
  // limit gives room 0, so the next PutByte goes straight to FlushAndPut.
  const int32_t room = std::min<int32_t>(kCodecBlockSize, std::max<int32_t>(state.OutLimit, 0));
  state.OutStop = state.OutBuffer.get() + room;
}

// Gives up the rest of the time slice, as the codec does around each block.
void YieldProcessor() { std::this_thread::yield(); }

}  // namespace

int32_t PercentOf(int32_t done, int32_t total) {
  // Totals up to 100000 are multiplied in 64 bits. Larger ones divide the total first to avoid
  // overflow, e.g. 150000 of 300000 gives 150000 / 3000 = 50.
  if (total <= 100000) return static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
  return done / (total / 100);
}

void BeginCodecRun(TCompThreadSafety& state, Stream& source, Stream& dest, int32_t storedSize,
                   bool scramble, int32_t key, TShowProgressEvent progress, int32_t outLimit) {
  state.Progress = std::move(progress);
  state.InStream = &source;
  state.OutStream = &dest;
  state.InBuffer = std::make_unique<uint8_t[]>(kCodecBlockSize);
  state.OutBuffer = std::make_unique<uint8_t[]>(kCodecBlockSize);
  // InPos equals InEnd, so the first GetByte triggers a refill.
  state.InPos = state.InEnd = state.InBuffer.get();
  state.OutPos = state.OutBuffer.get();
  state.OutEnd = state.OutBuffer.get() + kCodecBlockSize;
  state.EndOfInput = false;
  state.PrevByte = 0;
  state.RunCount = 0;
  state.InRemaining = std::max<int32_t>(storedSize, 0);
  state.ChunkSize = kCodecBlockSize;
  state.OutSum = 0;
  state.InDone = 0;
  state.OutLimit = outLimit;
  SetOutStop(state);
  // Key 0 would XOR with zeros anyway.
  state.ScrambleIn = scramble && key != 0;
  const auto k = static_cast<uint32_t>(key);
  // Key bytes are stored low byte first: 0x11223344 gives 44 33 22 11.
  state.KeyBytes = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                    static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
  state.KeyIndex = 0;
}

uint32_t FinishCodecRun(TCompThreadSafety& state) {
  state.OutSum += SumBytes(state.OutBuffer.get(), state.OutPos);
  const auto pending = static_cast<std::size_t>(state.OutPos - state.OutBuffer.get());
  // This final flush skips the OutLimit check. OutPos is reset so that a second call adds nothing.
  if (pending != 0) state.OutStream->Write(state.OutBuffer.get(), pending);
  state.OutPos = state.OutBuffer.get();
  return state.OutSum;
}

void EndCodecRun(TCompThreadSafety& state) noexcept {
  state.InBuffer.reset();
  state.OutBuffer.reset();
  state.InPos = state.InEnd = nullptr;
  state.OutPos = state.OutEnd = state.OutStop = nullptr;
  state.InStream = nullptr;
  state.OutStream = nullptr;
  state.Lzh.reset();
  state.Lh5.reset();
}

uint8_t RefillInput(TCompThreadSafety& state) {
  // Set first so that every early return reports ended input.
  state.EndOfInput = true;
  if (state.InRemaining <= 0) return 0;
  // ChunkSize only shrinks, so a read never reaches past the entry's stored bytes.
  state.ChunkSize = std::min(state.ChunkSize, state.InRemaining);
  uint8_t* buffer = state.InBuffer.get();
  const auto n = static_cast<int32_t>(
      state.InStream->Read(buffer, static_cast<std::size_t>(state.ChunkSize)));
  state.InRemaining -= n;
  if (n == 0) return 0;
  state.InEnd = buffer + n;
  state.InPos = buffer;
  if (state.ScrambleIn) {
    // The whole block is unscrambled at once; KeyIndex carries over from the previous block.
    for (int32_t i = 0; i < n; ++i) buffer[i] = ScrambleByte(state, buffer[i]);
  }
  if (state.Progress) {
    state.InDone += n;
    int32_t percent = PercentOf(state.InDone, state.InDone + state.InRemaining);
    state.Progress(percent);
    if (percent == -1) return 0;  // cancelled: the input counts as ended
  }
  YieldProcessor();
  state.EndOfInput = false;
  return *state.InPos++;
}

void FlushAndPut(TCompThreadSafety& state, uint8_t b) {
  const int32_t used = static_cast<int32_t>(state.OutPos - state.OutBuffer.get());
  // Example with OutLimit 10000: the 8193rd byte finds used 8192 and remaining 1808. The block is
  // written and OutStop moves to 1808. The next overflow finds remaining 0 and throws, so at most
  // OutLimit bytes are accepted.
  const int32_t remaining = state.OutLimit - used;
  if (remaining <= 0) throw EUnableToCompress(kUnableToCompressMessage);
  // Only a full buffer brings us here otherwise: it is written when the
  // next byte arrives, not when it fills.
  YieldProcessor();
  state.OutSum += SumBytes(state.OutBuffer.get(), state.OutPos);
  state.OutStream->Write(state.OutBuffer.get(), static_cast<std::size_t>(used));
  state.OutLimit = remaining;
  state.OutPos = state.OutBuffer.get();
  SetOutStop(state);
  *state.OutPos++ = b;
}

}  // namespace kestrel
