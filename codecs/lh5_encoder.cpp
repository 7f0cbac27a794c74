// The lh5 encoder: LZSS over an 8192-byte window with hash chains and one
// step of lazy matching, cut into blocks that each carry their own three
// canonical Huffman codes, limited to 16 bits.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <queue>
#include <vector>

#include "codecs/lh5.h"

namespace kestrel {
namespace {

constexpr int kCharCodes = 510;
constexpr int kLengthCodes = 19;
constexpr int kPositionCodes = 14;
constexpr int kMaxCodeLength = 16;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
constexpr int kWindowSize = 8192;
constexpr std::size_t kBlockSymbols = 16384;

constexpr int kHashBits = 15;
constexpr int kMaxChain = 96;
// A match this long is taken without looking one byte further.
constexpr int kLazyLimit = 64;

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // value's low `bits` bits (0 to 24), most significant first.
  void Put(uint32_t value, int bits) {
    acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> count_));
    }
  }

  // Pads the last byte with zero bits.
  void Flush() {
    if (count_ > 0) Put(0, 8 - count_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Code lengths of an optimal prefix code for freq, at most kMaxCodeLength
// bits, with unused symbols at 0. Needs at least two used symbols; the
// result is always a complete code.
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq) {
  const std::size_t n = freq.size();
  std::vector<uint64_t> weight(freq.begin(), freq.end());
  std::vector<int> parent(n, -1);
  using Item = std::pair<uint64_t, int>;  // weight, node; ties go to the lower node
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  for (std::size_t s = 0; s < n; ++s) {
    if (freq[s] != 0) heap.emplace(freq[s], static_cast<int>(s));
  }
  while (heap.size() > 1) {
    const Item a = heap.top();
    heap.pop();
    const Item b = heap.top();
    heap.pop();
    const int node = static_cast<int>(weight.size());
    weight.push_back(a.first + b.first);
    parent.push_back(-1);
    parent[static_cast<std::size_t>(a.second)] = node;
    parent[static_cast<std::size_t>(b.second)] = node;
    heap.emplace(a.first + b.first, node);
  }
  // Inner nodes are made after their children: walk from the root down.
  std::vector<int> depth(weight.size(), 0);
  for (std::size_t v = weight.size(); v-- > 0;) {
    if (parent[v] >= 0) depth[v] = depth[static_cast<std::size_t>(parent[v])] + 1;
  }

  // Leaves per depth with everything deeper than the limit at the limit;
  // that overfills the code space, so move one leaf up from the limit and
  // split a shallower leaf into two until it fits exactly.
  std::array<uint32_t, kMaxCodeLength + 1> count{};
  std::vector<int> used;
  for (std::size_t s = 0; s < n; ++s) {
    if (freq[s] == 0) continue;
    used.push_back(static_cast<int>(s));
    ++count[static_cast<std::size_t>(std::min(depth[s], kMaxCodeLength))];
  }
  uint32_t space = 0;
  for (int i = 1; i <= kMaxCodeLength; ++i) space += count[i] << (kMaxCodeLength - i);
  while (space > 1u << kMaxCodeLength) {
    --count[kMaxCodeLength];
    for (int i = kMaxCodeLength - 1; i >= 1; --i) {
      if (count[i] != 0) {
        --count[i];
        count[i + 1] += 2;
        break;
      }
    }
    --space;
  }

  // Shortest codes to the most frequent symbols.
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
    return freq[static_cast<std::size_t>(a)] > freq[static_cast<std::size_t>(b)];
  });
  std::vector<uint8_t> lengths(n, 0);
  std::size_t next = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    for (uint32_t k = 0; k < count[len]; ++k) {
      lengths[static_cast<std::size_t>(used[next++])] = static_cast<uint8_t>(len);
    }
  }
  return lengths;
}

// Canonical codes: by length, then by symbol, each the next value.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeLength + 1> count{};
  for (const uint8_t len : lengths) ++count[len];
  count[0] = 0;
  std::array<uint32_t, kMaxCodeLength + 1> next{};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
  }
  return codes;
}

struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  int single = -1;  // the only symbol when one (or none) is used; it takes no bits

  void Put(BitWriter& out, std::size_t symbol) const {
    if (single < 0) out.Put(codes[symbol], lengths[symbol]);
  }
};

// A code for freq. With one used symbol (or none) the single-symbol form
// that takes no bits is used where allowed; otherwise a partner symbol
// joins so that both get 1-bit codes. libarchive's lh5 reader refuses the
// single-symbol form for the code-length and character codes, and it also
// fails on streams whose bits end within the first seven bytes; partnering a
// lone character with one at the far end of the range keeps such a block
// above that size (its lengths need a 9-bit zero run).
Code BuildCode(std::vector<uint32_t> freq, bool allowSingle, bool farPartner) {
  Code code;
  const auto usedCount = std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; });
  if (usedCount <= 1) {
    const auto it = std::find_if(freq.begin(), freq.end(), [](uint32_t f) { return f != 0; });
    const std::size_t only = it == freq.end() ? 0 : static_cast<std::size_t>(it - freq.begin());
    if (allowSingle) {
      code.single = static_cast<int>(only);
      code.lengths.assign(freq.size(), 0);
      return code;
    }
    const std::size_t last = freq.size() - 1;
    std::size_t partner = only < last ? only + 1 : only - 1;
    if (farPartner) partner = only < freq.size() / 2 ? last : 0;
    freq[only] = 1;
    freq[partner] = 1;
  }
  code.lengths = CodeLengths(freq);
  code.codes = CanonicalCodes(code.lengths);
  return code;
}

std::size_t UsedLength(const std::vector<uint8_t>& lengths) {
  std::size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// Lengths of a small code: 0-6 in three bits, 7 and up as 111, a 1 bit per
// further step and a closing 0; optionally a 2-bit run of zeros after the
// third length.
void PutSmallLengths(BitWriter& out, const Code& code, int countBits, bool zeroRunAfterThird) {
  if (code.single >= 0) {
    out.Put(0, countBits);
    out.Put(static_cast<uint32_t>(code.single), countBits);
    return;
  }
  const std::vector<uint8_t>& len = code.lengths;
  const std::size_t n = UsedLength(len);
  out.Put(static_cast<uint32_t>(n), countBits);
  std::size_t i = 0;
  while (i < n) {
    const int k = len[i++];
    if (k <= 6) {
      out.Put(static_cast<uint32_t>(k), 3);
    } else {
      out.Put((1u << (k - 3)) - 2, k - 3);
    }
    if (zeroRunAfterThird && i == 3) {
      uint32_t zeros = 0;
      while (i < 6 && (i >= n || len[i] == 0)) {
        ++i;
        ++zeros;
      }
      out.Put(zeros, 2);
    }
  }
}

// Walks the character code lengths as code-length symbols: 0 one zero,
// 1 with 4 bits 3-18 zeros, 2 with 9 bits 20 zeros or more, 3-18 lengths 1-16.
template <typename Emit>
void ForEachLengthSymbol(const std::vector<uint8_t>& charLen, Emit&& emit) {
  const std::size_t n = UsedLength(charLen);
  std::size_t i = 0;
  while (i < n) {
    const int k = charLen[i++];
    if (k != 0) {
      emit(k + 2, 0u, 0);
      continue;
    }
    uint32_t zeros = 1;
    while (i < n && charLen[i] == 0) {
      ++i;
      ++zeros;
    }
    if (zeros <= 2) {
      for (uint32_t z = 0; z < zeros; ++z) emit(0, 0u, 0);
    } else if (zeros <= 18) {
      emit(1, zeros - 3, 4);
    } else if (zeros == 19) {
      emit(0, 0u, 0);
      emit(1, 15u, 4);
    } else {
      emit(2, zeros - 20, 9);
    }
  }
}

struct Symbol {
  uint16_t code;      // 0-255 literal, 256-509 match length
  uint16_t position;  // match distance - 1
};

// 0 for position 0, else the bit width: 1 for 1, 2 for 2-3, ... 13 for 4096-8191.
int PositionSymbol(uint32_t position) { return std::bit_width(position); }

void PutBlock(BitWriter& out, const std::vector<Symbol>& symbols) {
  std::vector<uint32_t> charFreq(kCharCodes, 0);
  std::vector<uint32_t> posFreq(kPositionCodes, 0);
  for (const Symbol& s : symbols) {
    ++charFreq[s.code];
    if (s.code >= 256) ++posFreq[static_cast<std::size_t>(PositionSymbol(s.position))];
  }
  const Code charCode = BuildCode(charFreq, false, true);
  const Code posCode = BuildCode(posFreq, true, false);
  std::vector<uint32_t> lengthFreq(kLengthCodes, 0);
  ForEachLengthSymbol(charCode.lengths, [&](int sym, uint32_t, int) {
    ++lengthFreq[static_cast<std::size_t>(sym)];
  });
  const Code lengthCode = BuildCode(lengthFreq, false, false);

  out.Put(static_cast<uint32_t>(symbols.size()), 16);
  PutSmallLengths(out, lengthCode, 5, true);
  out.Put(static_cast<uint32_t>(UsedLength(charCode.lengths)), 9);
  ForEachLengthSymbol(charCode.lengths, [&](int sym, uint32_t extra, int extraBits) {
    lengthCode.Put(out, static_cast<std::size_t>(sym));
    if (extraBits != 0) out.Put(extra, extraBits);
  });
  PutSmallLengths(out, posCode, 4, false);

  for (const Symbol& s : symbols) {
    charCode.Put(out, s.code);
    if (s.code < 256) continue;
    const int j = PositionSymbol(s.position);
    posCode.Put(out, static_cast<std::size_t>(j));
    if (j > 1) out.Put(s.position - (1u << (j - 1)), j - 1);
  }
}

// How many bytes from the start a and b share, up to limit; both have
// limit readable bytes.
int CommonLength(const uint8_t* a, const uint8_t* b, int limit) {
  int len = 0;
  for (; len + 8 <= limit; len += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) {
      // The first differing byte in memory order.
      const uint64_t diff = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                  : std::countl_zero(diff);
      return len + bit / 8;
    }
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const uint8_t> data)
      : data_(data), head_(std::size_t{1} << kHashBits, -1), prev_(kWindowSize, -1) {}

  struct Match {
    int length = 0;
    uint32_t distance = 0;
  };

  // The longest match for the bytes at pos; then pos joins its chain.
  Match FindAndInsert(std::size_t pos) {
    Match best;
    if (data_.size() - pos < static_cast<std::size_t>(kMinMatch)) return best;
    const uint32_t h = Hash(pos);
    const int maxLength = static_cast<int>(std::min<std::size_t>(kMaxMatch, data_.size() - pos));
    const uint8_t* here = data_.data() + pos;
    const auto ipos = static_cast<int64_t>(pos);
    int64_t cand = head_[h];
    for (int chain = kMaxChain; cand >= 0 && ipos - cand <= kWindowSize && chain > 0; --chain) {
      const uint8_t* there = data_.data() + cand;
      if (there[best.length] == here[best.length] && there[0] == here[0]) {
        const int len = CommonLength(there, here, maxLength);
        if (len > best.length) {
          best.length = len;
          best.distance = static_cast<uint32_t>(ipos - cand);
          if (len == maxLength) break;
        }
      }
      const int64_t older = prev_[static_cast<std::size_t>(cand) % kWindowSize];
      if (older >= cand) break;
      cand = older;
    }
    if (best.length < kMinMatch) best.length = 0;
    prev_[pos % kWindowSize] = head_[h];
    head_[h] = ipos;
    return best;
  }

  void Insert(std::size_t pos) {
    if (data_.size() - pos < static_cast<std::size_t>(kMinMatch)) return;
    const uint32_t h = Hash(pos);
    prev_[pos % kWindowSize] = head_[h];
    head_[h] = static_cast<int64_t>(pos);
  }

 private:
  uint32_t Hash(std::size_t pos) const {
    const uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
};

}  // namespace

std::vector<uint8_t> Lh5Encode(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  if (data.empty()) return out;
  out.reserve(data.size() / 2 + 64);
  BitWriter writer(out);
  MatchFinder finder(data);
  std::vector<Symbol> block;
  block.reserve(kBlockSymbols);

  auto emit = [&](Symbol s) {
    block.push_back(s);
    if (block.size() == kBlockSymbols) {
      PutBlock(writer, block);
      block.clear();
    }
  };
  auto literal = [&](std::size_t pos) { emit({data[pos], 0}); };
  auto match = [&](const MatchFinder::Match& m) {
    emit({static_cast<uint16_t>(m.length - kMinMatch + 256),
          static_cast<uint16_t>(m.distance - 1)});
  };

  // One step of lazy matching: a match found at pos - 1 waits to see
  // whether pos starts a longer one.
  MatchFinder::Match pending;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const MatchFinder::Match found = finder.FindAndInsert(pos);
    if (pending.length != 0) {
      if (found.length > pending.length) {
        literal(pos - 1);
        pending = found;
        ++pos;
        continue;
      }
      match(pending);
      const std::size_t end = pos - 1 + static_cast<std::size_t>(pending.length);
      for (std::size_t p = pos + 1; p < end; ++p) finder.Insert(p);
      pos = end;
      pending = {};
      continue;
    }
    if (found.length >= kLazyLimit) {
      match(found);
      const std::size_t end = pos + static_cast<std::size_t>(found.length);
      for (std::size_t p = pos + 1; p < end; ++p) finder.Insert(p);
      pos = end;
    } else if (found.length != 0) {
      pending = found;
      ++pos;
    } else {
      literal(pos);
      ++pos;
    }
  }
  if (pending.length != 0) match(pending);
  if (!block.empty()) PutBlock(writer, block);
  writer.Flush();
  return out;
}

}  // namespace kestrel
