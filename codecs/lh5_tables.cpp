#include "codecs/lh5_tables.h"

#include <algorithm>
#include <array>

#include "modarchive/compress_errors.h"

namespace kestrel {

void Lh5MakeTable(Lh5Workspace& ws, std::span<const uint8_t> lengths, int tableBits,
                  std::span<uint16_t> table) {
  constexpr int kMaxLength = 16;
  std::array<uint32_t, kMaxLength + 1> count{};
  for (const uint8_t length : lengths) {
    if (length > kMaxLength) throw ELZHBadDecodeTable(kBadDecodeTableMessage);
    ++count[length];
  }

  // Codes go out by length, then by symbol; start[i] is the first code of
  // length i and weight[i] the share of the 16-bit code space one such code
  // covers. Anything but a full code space leaves codes undecodable or
  // ambiguous.
  std::array<uint32_t, kMaxLength + 2> start{};
  std::array<uint32_t, kMaxLength + 1> weight{};
  uint32_t total = 0;
  for (int i = 1; i <= kMaxLength; ++i) {
    weight[i] = 1u << (kMaxLength - i);
    start[i] = total;
    total += weight[i] * count[i];
  }
  start[kMaxLength + 1] = total;
  if (total != 1u << kMaxLength) throw ELZHBadDecodeTable(kBadDecodeTableMessage);

  // Codes that fit the table fill a run of entries; the entries after them
  // lead into the tree, and 0 there means no node yet.
  const int jut = kMaxLength - tableBits;
  for (int i = 1; i <= tableBits; ++i) {
    start[i] >>= jut;
    weight[i] >>= jut;
  }
  const uint32_t treeArea = start[tableBits + 1] >> jut;
  std::fill(table.begin() + treeArea, table.end(), uint16_t{0});

  // A complete code of n symbols has n - 1 inner nodes, so node numbers stay
  // below 2n - 1 and each node's children are created after it: no walk
  // through these arrays can leave them or come back to a node.
  auto avail = static_cast<uint16_t>(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    const uint32_t next = start[length] + weight[length];
    const auto symbol = static_cast<uint16_t>(s);
    if (length <= tableBits) {
      std::fill(table.begin() + start[length], table.begin() + next, symbol);
    } else {
      uint16_t* slot = &table[start[length] >> jut];
      uint32_t rest = start[length] << tableBits;  // the code's bits after the table's
      for (int step = length - tableBits; step > 0; --step) {
        if (*slot == 0) {
          ws.TreeLeft[avail] = 0;
          ws.TreeRight[avail] = 0;
          *slot = avail++;
        }
        slot = (rest & 0x8000u) != 0 ? &ws.TreeRight[*slot] : &ws.TreeLeft[*slot];
        rest <<= 1;
      }
      *slot = symbol;
    }
    start[length] = next;
  }
}

}  // namespace kestrel
