#pragma once
// Builds bit streams the way the LH5 reader takes them: most significant bit
// first, padded with zero bits to whole bytes, with the block head's own
// ways of sending code lengths.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kestrel::testing {

class BitStream {
 public:
  BitStream& Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
      ++count_;
    }
    return *this;
  }
  // A length of a small code: 0-6 in three bits, then 111, a 1 per further
  // step and a closing 0.
  BitStream& Length(int length) {
    if (length < 7) return Put(static_cast<uint32_t>(length), 3);
    Put(7, 3);
    for (int k = 7; k < length; ++k) Put(1, 1);
    return Put(0, 1);
  }
  BitStream& Lengths(std::initializer_list<int> lengths) {
    for (int length : lengths) Length(length);
    return *this;
  }
  // A code sent as its only symbol: a count of 0, then the symbol.
  BitStream& Single(int countBits, uint32_t symbol) { return Put(0, countBits).Put(symbol, countBits); }
  // A block head whose three codes are single symbols.
  BitStream& SingleHead(uint32_t blockSize, uint32_t character, uint32_t position = 0) {
    return Put(blockSize, 16).Single(5, 0).Single(9, character).Single(4, position);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t count_ = 0;
};

}  // namespace kestrel::testing
