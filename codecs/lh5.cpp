// The lh5 block format. A stream is a run of blocks with no gap between
// them; each block is
//   16 bits   number of character-code symbols in the block (0: 65536)
//   the code-length code: 19 symbols, 5-bit count, zero run after the 3rd
//   the character code lengths, coded with the code-length code
//   the position code: 14 symbols, 4-bit count
//   the symbols: 0-255 literal bytes, 256-509 match lengths 3-256, each
//   match followed by its position code and the position's extra bits.
// A count of 0 sends a single symbol that takes no bits. Matches copy from
// an 8192-byte window that starts filled with spaces.

#include "codecs/lh5.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "codecs/lh5_bits.h"
#include "codecs/lh5_tables.h"
#include "modarchive/codec_io.h"
#include "modarchive/compress_errors.h"

namespace kestrel {
namespace {

constexpr int kCharCodes = 510;      // 256 literals + 254 match lengths
constexpr int kLengthCodes = 19;     // 0-2 zero runs, 3-18 lengths 1-16
constexpr int kPositionCodes = 14;   // 0 and bit widths 1-13 of the position
constexpr int kCharTableBits = 12;
constexpr int kAuxTableBits = 8;
constexpr int kNoZeroRun = -1;
constexpr int kMinMatch = 3;
constexpr uint32_t kWindowSize = 8192;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint8_t kWindowFill = 0x20;

[[noreturn]] void BadTable() { throw ELZHBadDecodeTable(kBadDecodeTableMessage); }

// The workspace lives exactly as long as one expansion.
class WorkspaceGuard {
 public:
  explicit WorkspaceGuard(TCompThreadSafety& state) : state_(state) {
    state_.Lh5 = std::make_unique<Lh5Workspace>();
  }
  ~WorkspaceGuard() { state_.Lh5.reset(); }
  WorkspaceGuard(const WorkspaceGuard&) = delete;
  WorkspaceGuard& operator=(const WorkspaceGuard&) = delete;

 private:
  TCompThreadSafety& state_;
};

// A symbol of the current small code (code-length or position code) from
// the 16-bit view, not yet consumed. The tree takes over after the first
// eight bits.
inline unsigned PeekAuxSymbol(const Lh5Workspace& ws, const Lh5BitWindow& bits,
                              unsigned symbolCount) {
  const unsigned view = Lh5View(bits);
  unsigned symbol = ws.AuxTable[view >> kAuxTableBits];
  for (unsigned bit = 1u << (kAuxTableBits - 1); symbol >= symbolCount; bit >>= 1) {
    symbol = (view & bit) != 0 ? ws.TreeRight[symbol] : ws.TreeLeft[symbol];
  }
  return symbol;
}

void Lh5ReadAuxLengths(TCompThreadSafety& state, Lh5Workspace& ws, unsigned symbolCount,
                       int countBits, int zeroRunAfter) {
  Lh5BitWindow& bits = ws.Bits;
  const unsigned count = Lh5GetBits(state, bits, countBits);
  if (count == 0) {
    const unsigned only = Lh5GetBits(state, bits, countBits);
    if (only >= symbolCount) BadTable();
    std::fill_n(ws.AuxLen, symbolCount, uint8_t{0});
    std::fill(std::begin(ws.AuxTable), std::end(ws.AuxTable), static_cast<uint16_t>(only));
    return;
  }
  unsigned i = 0;
  while (i < count) {
    // 0-6 in three bits; 7 and up as 111, one 1 bit per further step, and a
    // closing 0 (or the end of the 16-bit view).
    unsigned length = Lh5View(bits) >> 13;
    if (length == 7) {
      for (unsigned bit = 1u << 12; (Lh5View(bits) & bit) != 0; bit >>= 1) ++length;
    }
    Lh5FillBuf(state, bits, length < 7 ? 3 : static_cast<int>(length) - 3);
    if (i < symbolCount) ws.AuxLen[i] = static_cast<uint8_t>(length);  // extra lengths take no part
    ++i;
    if (static_cast<int>(i) == zeroRunAfter) {
      const unsigned zeros = Lh5GetBits(state, bits, 2);
      for (unsigned k = 0; k < zeros; ++k, ++i) {
        if (i < symbolCount) ws.AuxLen[i] = 0;
      }
    }
  }
  for (; i < symbolCount; ++i) ws.AuxLen[i] = 0;
  Lh5MakeTable(ws, {ws.AuxLen, symbolCount}, kAuxTableBits, ws.AuxTable);
}

void Lh5ReadCharLengths(TCompThreadSafety& state, Lh5Workspace& ws) {
  Lh5BitWindow& bits = ws.Bits;
  const unsigned count = Lh5GetBits(state, bits, 9);
  if (count == 0) {
    const unsigned only = Lh5GetBits(state, bits, 9);
    if (only >= kCharCodes) BadTable();
    std::fill_n(ws.CharLen, kCharCodes, uint8_t{0});
    std::fill(std::begin(ws.CharTable), std::end(ws.CharTable), static_cast<uint16_t>(only));
    return;
  }
  unsigned i = 0;
  while (i < count) {
    const unsigned c = PeekAuxSymbol(ws, bits, kLengthCodes);
    Lh5FillBuf(state, bits, ws.AuxLen[c]);
    if (c >= 3) {
      if (i < kCharCodes) ws.CharLen[i] = static_cast<uint8_t>(c - 2);
      ++i;
      continue;
    }
    unsigned zeros = 1;
    if (c == 1) zeros = Lh5GetBits(state, bits, 4) + 3;
    if (c == 2) zeros = Lh5GetBits(state, bits, 9) + 20;
    // Runs may reach past the last character code; that part is dropped.
    const unsigned end = std::min<unsigned>(i + zeros, kCharCodes);
    if (i < end) std::fill(ws.CharLen + i, ws.CharLen + end, uint8_t{0});
    i += zeros;
  }
  if (i < kCharCodes) std::fill(ws.CharLen + i, ws.CharLen + kCharCodes, uint8_t{0});
  Lh5MakeTable(ws, {ws.CharLen, kCharCodes}, kCharTableBits, ws.CharTable);
}

// The decoder loop reads a code's length from its table entry: a symbol
// entry s becomes s | length << 10, while tree nodes and single-symbol
// codes keep a length field of 0 and take the length from the list.
constexpr unsigned kSymbolMask = (1u << 10) - 1;

void PackLengths(std::span<uint16_t> table, const uint8_t* lengths, unsigned symbolCount) {
  for (uint16_t& entry : table) {
    if (entry < symbolCount) entry = static_cast<uint16_t>(entry | lengths[entry] << 10);
  }
}

[[gnu::noinline]] void ReadBlockHead(TCompThreadSafety& state, Lh5Workspace& ws) {
  ws.BlockRemaining = static_cast<uint16_t>(Lh5GetBits(state, ws.Bits, 16));
  Lh5ReadAuxLengths(state, ws, kLengthCodes, 5, 3);
  Lh5ReadCharLengths(state, ws);
  Lh5ReadAuxLengths(state, ws, kPositionCodes, 4, kNoZeroRun);
  PackLengths(ws.CharTable, ws.CharLen, kCharCodes);
  PackLengths(ws.AuxTable, ws.AuxLen, kPositionCodes);
}

// The decoder loop keeps the bit window and the output position in locals,
// handed in here by reference: every byte it stores through a uint8_t
// pointer could otherwise alias them and force reloads.

// Needs kLh5SymbolBits known bits on entry; leaves at least 32.
inline unsigned Lh5DecodeChar(TCompThreadSafety& state, Lh5Workspace& ws, Lh5BitWindow& bits) {
  if (ws.BlockRemaining == 0) [[unlikely]] {
    ws.Bits = bits;
    ReadBlockHead(state, ws);
    bits = ws.Bits;
    Lh5Refill(state, bits);
  }
  --ws.BlockRemaining;  // wraps for a block size of 0: 65536 symbols
  const unsigned view = Lh5View(bits);
  const unsigned entry = ws.CharTable[view >> (16 - kCharTableBits)];
  unsigned c = entry & kSymbolMask;
  unsigned length = entry >> 10;
  if (length == 0) [[unlikely]] {
    for (unsigned bit = 1u << (15 - kCharTableBits); c >= kCharCodes; bit >>= 1) {
      c = (view & bit) != 0 ? ws.TreeRight[c] : ws.TreeLeft[c];
    }
    length = ws.CharLen[c];
  }
  Lh5Skip(bits, static_cast<int>(length));
  return c;
}

// Needs 28 known bits on entry: the code and up to 12 extra bits.
inline uint32_t Lh5DecodePosition(const Lh5Workspace& ws, Lh5BitWindow& bits) {
  const unsigned view = Lh5View(bits);
  const unsigned entry = ws.AuxTable[view >> kAuxTableBits];
  unsigned j = entry & kSymbolMask;
  unsigned length = entry >> 10;
  if (length == 0) [[unlikely]] {
    for (unsigned bit = 1u << (kAuxTableBits - 1); j >= kPositionCodes; bit >>= 1) {
      j = (view & bit) != 0 ? ws.TreeRight[j] : ws.TreeLeft[j];
    }
    length = ws.AuxLen[j];
  }
  Lh5Skip(bits, static_cast<int>(length));
  if (j <= 1) return j;
  const int extra = static_cast<int>(j) - 1;
  const auto low = static_cast<uint32_t>(bits.BitBuf >> (64 - extra));
  Lh5Skip(bits, extra);
  return (1u << extra) + low;
}

// PutByte with the output position held by the caller. Its slow paths go
// through the state, which holds the position while they run.
class Output {
 public:
  explicit Output(TCompThreadSafety& state) : state_(state), pos_(state.OutPos) {}
  ~Output() { state_.OutPos = pos_; }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Put(uint8_t byte) {
    if (pos_ == state_.OutStop) [[unlikely]] {
      Sync();
      FlushAndPut(state_, byte);
      Reload();
      return;
    }
    *pos_++ = byte;
  }
  void Sync() { state_.OutPos = pos_; }
  void Reload() { pos_ = state_.OutPos; }
  // Room for n bytes and 8 more that may be written past them and then
  // overwritten.
  bool HasRoom(unsigned n) const {
    return state_.OutStop - pos_ >= static_cast<std::ptrdiff_t>(n) + 8;
  }
  // The next n bytes of the buffer, after HasRoom(n).
  uint8_t* Take(unsigned n) {
    uint8_t* const at = pos_;
    pos_ += n;
    return at;
  }

 private:
  TCompThreadSafety& state_;
  uint8_t* pos_;
};

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// A match of `length` bytes from window position `from` to `to` and to the
// output, byte by byte in effect: a source that overlaps the bytes being
// written repeats them. Neither range comes within 8 bytes of the window
// end, and the output has 8 bytes to spare. Eight bytes at a time are the
// same as one at a time when the source lies at least eight bytes back, or
// after the destination (then at least `length` bytes back around the
// ring); the last eight may run past the match and are put back, since they
// are the oldest bytes of the window.
inline void CopyMatch(uint8_t* window, uint32_t to, uint32_t from, unsigned length, uint8_t* out) {
  uint8_t* const dst = window + to;
  const uint8_t* const src = window + from;
  const uint32_t distance = (to - from) & kWindowMask;
  if (distance >= 8 || distance == 1) {
    const uint64_t oldest = Load8(dst + length);
    if (distance == 1) {
      const uint64_t run = *src * 0x0101010101010101u;
      for (unsigned k = 0; k < length; k += 8) {
        Store8(dst + k, run);
        Store8(out + k, run);
      }
    } else {
      for (unsigned k = 0; k < length; k += 8) {
        const uint64_t v = Load8(src + k);
        Store8(dst + k, v);
        Store8(out + k, v);
      }
    }
    Store8(dst + length, oldest);
    return;
  }
  for (unsigned k = 0; k < length; ++k) {
    dst[k] = src[k];
    out[k] = src[k];
  }
}

// A match that wraps around the window end or meets the end of the output
// buffer: one byte at a time through PutByte.
[[gnu::noinline]] uint32_t CopyMatchByBytes(TCompThreadSafety& state, uint8_t* window, uint32_t r,
                                            uint32_t from, unsigned length) {
  for (unsigned k = 0; k < length; ++k) {
    const uint8_t byte = window[from];
    window[r] = byte;
    PutByte(state, byte);
    from = (from + 1) & kWindowMask;
    r = (r + 1) & kWindowMask;
  }
  return r;
}

}  // namespace

void Lh5Expand(TCompThreadSafety& state, int32_t destsize) {
  if (destsize == 0) return;
  WorkspaceGuard guard(state);
  Lh5Workspace& ws = *state.Lh5;
  Lh5ResetBits(ws.Bits);
  ws.BlockRemaining = 0;
  Lh5FillBuf(state, ws.Bits, 16);
  uint8_t* const window = ws.Lh5Window;
  std::memset(window, kWindowFill, sizeof ws.Lh5Window);

  Lh5BitWindow bits = ws.Bits;
  Output out(state);
  uint32_t r = 0;
  int64_t remaining = destsize;  // a last match may take it below 0
  while (remaining > 0) {
    Lh5Refill(state, bits);
    const unsigned c = Lh5DecodeChar(state, ws, bits);
    if (c < 256) {
      const auto byte = static_cast<uint8_t>(c);
      window[r] = byte;
      out.Put(byte);
      r = (r + 1) & kWindowMask;
      --remaining;
      continue;
    }
    const unsigned length = c - 256 + kMinMatch;
    const uint32_t position = Lh5DecodePosition(ws, bits);
    const uint32_t from = (r - position - 1) & kWindowMask;
    remaining -= length;
    constexpr uint32_t kFastEnd = kWindowSize - 8;
    if (r + length <= kFastEnd && (from < r || from + length <= kFastEnd) &&
        out.HasRoom(length)) {
      CopyMatch(window, r, from, length, out.Take(length));
      r += length;
      continue;
    }
    out.Sync();
    r = CopyMatchByBytes(state, window, r, from, length);
    out.Reload();
  }
}

}  // namespace kestrel
