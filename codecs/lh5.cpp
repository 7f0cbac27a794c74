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
constexpr uint32_t kWindowMask = 8192 - 1;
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
inline unsigned PeekAuxSymbol(const Lh5Workspace& ws, unsigned symbolCount) {
  const unsigned view = Lh5View(ws);
  unsigned symbol = ws.AuxTable[view >> kAuxTableBits];
  for (unsigned bit = 1u << (kAuxTableBits - 1); symbol >= symbolCount; bit >>= 1) {
    symbol = (view & bit) != 0 ? ws.TreeRight[symbol] : ws.TreeLeft[symbol];
  }
  return symbol;
}

void Lh5ReadAuxLengths(TCompThreadSafety& state, Lh5Workspace& ws, unsigned symbolCount,
                       int countBits, int zeroRunAfter) {
  const unsigned count = Lh5GetBits(state, ws, countBits);
  if (count == 0) {
    const unsigned only = Lh5GetBits(state, ws, countBits);
    if (only >= symbolCount) BadTable();
    std::fill_n(ws.AuxLen, symbolCount, uint8_t{0});
    std::fill(std::begin(ws.AuxTable), std::end(ws.AuxTable), static_cast<uint16_t>(only));
    return;
  }
  unsigned i = 0;
  while (i < count) {
    // 0-6 in three bits; 7 and up as 111, one 1 bit per further step, and a
    // closing 0 (or the end of the 16-bit view).
    unsigned length = Lh5View(ws) >> 13;
    if (length == 7) {
      for (unsigned bit = 1u << 12; (Lh5View(ws) & bit) != 0; bit >>= 1) ++length;
    }
    Lh5FillBuf(state, ws, length < 7 ? 3 : static_cast<int>(length) - 3);
    if (i < symbolCount) ws.AuxLen[i] = static_cast<uint8_t>(length);  // extra lengths take no part
    ++i;
    if (static_cast<int>(i) == zeroRunAfter) {
      const unsigned zeros = Lh5GetBits(state, ws, 2);
      for (unsigned k = 0; k < zeros; ++k, ++i) {
        if (i < symbolCount) ws.AuxLen[i] = 0;
      }
    }
  }
  for (; i < symbolCount; ++i) ws.AuxLen[i] = 0;
  Lh5MakeTable(ws, {ws.AuxLen, symbolCount}, kAuxTableBits, ws.AuxTable);
}

void Lh5ReadCharLengths(TCompThreadSafety& state, Lh5Workspace& ws) {
  const unsigned count = Lh5GetBits(state, ws, 9);
  if (count == 0) {
    const unsigned only = Lh5GetBits(state, ws, 9);
    if (only >= kCharCodes) BadTable();
    std::fill_n(ws.CharLen, kCharCodes, uint8_t{0});
    std::fill(std::begin(ws.CharTable), std::end(ws.CharTable), static_cast<uint16_t>(only));
    return;
  }
  unsigned i = 0;
  while (i < count) {
    const unsigned c = PeekAuxSymbol(ws, kLengthCodes);
    Lh5FillBuf(state, ws, ws.AuxLen[c]);
    if (c >= 3) {
      if (i < kCharCodes) ws.CharLen[i] = static_cast<uint8_t>(c - 2);
      ++i;
      continue;
    }
    unsigned zeros = 1;
    if (c == 1) zeros = Lh5GetBits(state, ws, 4) + 3;
    if (c == 2) zeros = Lh5GetBits(state, ws, 9) + 20;
    // Runs may reach past the last character code; that part is dropped.
    const unsigned end = std::min<unsigned>(i + zeros, kCharCodes);
    if (i < end) std::fill(ws.CharLen + i, ws.CharLen + end, uint8_t{0});
    i += zeros;
  }
  if (i < kCharCodes) std::fill(ws.CharLen + i, ws.CharLen + kCharCodes, uint8_t{0});
  Lh5MakeTable(ws, {ws.CharLen, kCharCodes}, kCharTableBits, ws.CharTable);
}

void ReadBlockHead(TCompThreadSafety& state, Lh5Workspace& ws) {
  ws.BlockRemaining = static_cast<uint16_t>(Lh5GetBits(state, ws, 16));
  Lh5ReadAuxLengths(state, ws, kLengthCodes, 5, 3);
  Lh5ReadCharLengths(state, ws);
  Lh5ReadAuxLengths(state, ws, kPositionCodes, 4, kNoZeroRun);
}

// Needs kLh5SymbolBits known bits on entry; leaves at least 32.
inline unsigned Lh5DecodeChar(TCompThreadSafety& state, Lh5Workspace& ws) {
  if (ws.BlockRemaining == 0) [[unlikely]] {
    ReadBlockHead(state, ws);
    Lh5Refill(state, ws);
  }
  --ws.BlockRemaining;  // wraps for a block size of 0: 65536 symbols
  const unsigned view = Lh5View(ws);
  unsigned c = ws.CharTable[view >> (16 - kCharTableBits)];
  if (c >= kCharCodes) [[unlikely]] {
    for (unsigned bit = 1u << (15 - kCharTableBits); c >= kCharCodes; bit >>= 1) {
      c = (view & bit) != 0 ? ws.TreeRight[c] : ws.TreeLeft[c];
    }
  }
  Lh5Skip(ws, ws.CharLen[c]);
  return c;
}

// Needs 28 known bits on entry: the code and up to 12 extra bits.
inline uint32_t Lh5DecodePosition(Lh5Workspace& ws) {
  const unsigned j = PeekAuxSymbol(ws, kPositionCodes);
  Lh5Skip(ws, ws.AuxLen[j]);
  if (j <= 1) return j;
  const int extra = static_cast<int>(j) - 1;
  const auto low = static_cast<uint32_t>(ws.BitBuf >> (64 - extra));
  Lh5Skip(ws, extra);
  return (1u << extra) + low;
}

}  // namespace

void Lh5Expand(TCompThreadSafety& state, int32_t destsize) {
  if (destsize == 0) return;
  WorkspaceGuard guard(state);
  Lh5Workspace& ws = *state.Lh5;
  Lh5ResetBits(ws);
  ws.BlockRemaining = 0;
  Lh5FillBuf(state, ws, 16);
  uint8_t* const window = ws.Lh5Window;
  std::memset(window, kWindowFill, sizeof ws.Lh5Window);

  uint32_t r = 0;
  int64_t produced = 0;  // a last match may run past destsize
  while (produced < destsize) {
    Lh5Refill(state, ws);
    const unsigned c = Lh5DecodeChar(state, ws);
    if (c < 256) {
      const auto byte = static_cast<uint8_t>(c);
      window[r] = byte;
      PutByte(state, byte);
      r = (r + 1) & kWindowMask;
      ++produced;
      continue;
    }
    const unsigned length = c - 256 + kMinMatch;
    const uint32_t position = Lh5DecodePosition(ws);
    uint32_t from = (r - position - 1) & kWindowMask;
    produced += length;
    // Byte by byte: a source that overlaps the bytes being written repeats them.
    for (unsigned k = 0; k < length; ++k) {
      const uint8_t byte = window[from];
      window[r] = byte;
      PutByte(state, byte);
      from = (from + 1) & kWindowMask;
      r = (r + 1) & kWindowMask;
    }
  }
}

}  // namespace kestrel
